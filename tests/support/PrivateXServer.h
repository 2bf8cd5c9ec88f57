#pragma once

#include "WaitUntil.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace velmo::test {

// An Xvfb of its own, for tests whose display nobody else may touch: no window manager, no
// other test's windows or root properties. The server keeps running (and never resets) while
// `holder` stays connected; tests open it themselves.
class PrivateXServer {
public:
    // Starts a screen of `size` ("1512x982"); false when Xvfb cannot be started.
    bool start(const QString& size = QStringLiteral("1280x800"))
    {
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), size + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        if (!m_process.waitForStarted(5000))
            return false;
        if (!waitUntil([&] {
                m_process.waitForReadyRead(50);
                return m_process.canReadLine();
            }))
            return false;
        m_name = ":" + m_process.readLine().trimmed();
        return true;
    }

    ~PrivateXServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(5000);
        }
    }

    // The DISPLAY of the server, ":N".
    QByteArray name() const { return m_name; }

private:
    QProcess m_process;
    QByteArray m_name;
};

} // namespace velmo::test
