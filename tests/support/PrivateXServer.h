#pragma once

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace velmo::test {

// An Xvfb of its own, for tests whose display nobody else may touch: no window manager, no
// other test's windows or root properties. The server keeps running (and never resets) while
// `holder` stays connected; tests open it themselves.
class PrivateXServer {
public:
    // Starts a screen of `size` ("1512x982"). False only when Xvfb is not installed, which a
    // test may skip for. A server that is there but does not come up fails the test instead:
    // a busy machine that starts it slowly (its keymap compiler alone takes seconds there) is
    // waited for, never a reason to test nothing.
    bool start(const QString& size = QStringLiteral("1280x800"))
    {
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), size + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        if (!m_process.waitForStarted(30000)) {
            if (m_process.error() == QProcess::FailedToStart)
                return false;
            ADD_FAILURE() << "Xvfb did not start";
            return true;
        }
        const bool announced = waitUntil(
            [&] {
                m_process.waitForReadyRead(50);
                return m_process.canReadLine() || m_process.state() == QProcess::NotRunning;
            },
            180000);
        if (!announced || !m_process.canReadLine()) {
            ADD_FAILURE() << "Xvfb did not come up: " << m_process.readAllStandardError().toStdString();
            return true;
        }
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
