#pragma once

// Another application on the X display that owns a selection (CLIPBOARD, or a named one)
// with any targets and bytes, through the velmo-selection-owner program. Programs that use
// it define VELMO_SELECTION_OWNER as the program's path.

#include "ServingProcess.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmo::test {

class SelectionOwner {
public:
    using Targets = std::vector<std::pair<QString, QByteArray>>;

    struct Options {
        QString selection = QStringLiteral("CLIPBOARD");
        // Data larger than this goes in increments.
        qsizetype chunk = 64 * 1024;
        // Answers TARGETS only, never a request for data.
        bool stall = false;
        // Answers nothing at all.
        bool silent = false;
        // Waits this many milliseconds before each further increment of a large transfer.
        int drip = 0;
    };

    explicit SelectionOwner(const Targets& targets) : SelectionOwner(targets, Options()) {}

    SelectionOwner(const Targets& targets, const Options& options)
    {
        QStringList arguments{QStringLiteral("--selection"), options.selection, QStringLiteral("--chunk"),
                              QString::number(options.chunk)};
        if (options.stall)
            arguments.append(QStringLiteral("--stall"));
        if (options.silent)
            arguments.append(QStringLiteral("--silent"));
        if (options.drip > 0)
            arguments += {QStringLiteral("--drip"), QString::number(options.drip)};
        int index = 0;
        for (const auto& [type, bytes] : targets) {
            const QString file = m_files.filePath(QString::number(index++));
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly))
                return;
            out.write(bytes);
            out.close();
            arguments.append(type + QStringLiteral("=@") + file);
        }
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program(), arguments);
        if (!m_process.waitForStarted(5000))
            return;
        const QDeadlineTimer deadline(5000);
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running && !deadline.hasExpired())
            m_process.waitForReadyRead(100);
        m_owns = m_process.canReadLine() && m_process.readLine().trimmed() == "owned";
    }

    ~SelectionOwner()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;

    bool owns() const { return m_owns; }
    // True once the program ended because another client took the selection.
    bool hasLostTheSelection(int milliseconds = 3000)
    {
        return m_process.waitForFinished(milliseconds) && m_process.exitStatus() == QProcess::NormalExit
               && m_process.exitCode() == 0;
    }

    // The selection's data for one target as another application reads it; none when the
    // owner refuses or does not answer.
    static std::optional<QByteArray> read(const QString& target, const QString& selection = QStringLiteral("CLIPBOARD"))
    {
        return runWhileServing(program(), {QStringLiteral("--selection"), selection, QStringLiteral("--read"), target});
    }

    // The target names the owner offers, one a line.
    static QStringList targets(const QString& selection = QStringLiteral("CLIPBOARD"))
    {
        const std::optional<QByteArray> lines = read(QStringLiteral("TARGETS"), selection);
        return lines ? QString::fromUtf8(*lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
    }

    static QString program() { return QStringLiteral(VELMO_SELECTION_OWNER); }

private:
    QTemporaryDir m_files;
    QProcess m_process;
    bool m_owns = false;
};

} // namespace velmo::test
