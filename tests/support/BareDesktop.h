#pragma once

#include "ChildRun.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QString>

namespace velmo::test {

// Sets an environment variable and restores it when the test ends.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// A bare desktop whose only browser is a shell script, "browser" in `folder`, named by
// $BROWSER: xdg-open's generic desktop (even inside a real desktop session, whose own browser
// must not open) and no registered browser, every desktop folder being `folder`.
class BareDesktop {
public:
    // `browser` is the script's text after its "#!/bin/sh" line; it gets the address as $1.
    BareDesktop(const QString& folder, const QByteArray& browser)
        : m_browser("BROWSER", writeBrowser(folder, browser))
        , m_desktop("XDG_CURRENT_DESKTOP", "X-Generic")
        , m_dataDirs("XDG_DATA_DIRS", folder.toUtf8())
        , m_dataHome("XDG_DATA_HOME", folder.toUtf8())
        , m_configDirs("XDG_CONFIG_DIRS", folder.toUtf8())
        , m_configHome("XDG_CONFIG_HOME", folder.toUtf8())
    {}

    // The desktop's services need the real display's platform, which a test program chooses
    // once: a test that opens addresses the desktop's way runs again in a child on the X
    // display (see inChildRun). Without a display or xdg-open the test is skipped.
    static bool inChildOnDisplay()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            [] { GTEST_SKIP() << "needs an X display"; }();
            return false;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
            [] { GTEST_SKIP() << "xdg-open (xdg-utils) is not installed"; }();
            return false;
        }
        return inChildRun({{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}});
    }

private:
    static QByteArray writeBrowser(const QString& folder, const QByteArray& text)
    {
        const QString path = folder + QStringLiteral("/browser");
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\n" + text) < 0)
            ADD_FAILURE() << "cannot write the browser script";
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path.toUtf8();
    }

    ScopedEnvironment m_browser;
    ScopedEnvironment m_desktop;
    ScopedEnvironment m_dataDirs;
    ScopedEnvironment m_dataHome;
    ScopedEnvironment m_configDirs;
    ScopedEnvironment m_configHome;
};

} // namespace velmo::test
