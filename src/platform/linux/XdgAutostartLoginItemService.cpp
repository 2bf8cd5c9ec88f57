#include "XdgAutostartLoginItemService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace velmo {

namespace {

constexpr qint64 maximumEntrySize = 64 * 1024;

QString configHome()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.config");
}

// The Exec key's quoting: the path in double quotes with ", `, $ and \ escaped by a
// backslash, and % doubled; then the string escaping of every desktop entry value doubles
// each backslash again.
QString execArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted.append(QLatin1Char('\\'));
        if (c == QLatin1Char('%'))
            quoted.append(QLatin1Char('%'));
        quoted.append(c);
    }
    quoted.append(QLatin1Char('"'));
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

bool isSwitchedOff(const QByteArray& entry)
{
    bool inMainGroup = false;
    for (const QByteArray& rawLine : entry.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "Hidden" && value == "true")
            return true;
        if (key == "X-GNOME-Autostart-enabled" && value == "false")
            return true;
    }
    return false;
}

} // namespace

XdgAutostartLoginItemService::XdgAutostartLoginItemService(QString executable, FileSystem& files)
    : m_executable(std::move(executable))
    , m_files(files)
{}

QString XdgAutostartLoginItemService::entryPath()
{
    return configHome() + QStringLiteral("/autostart/velmo.desktop");
}

QString XdgAutostartLoginItemService::autostartArgument()
{
    return QStringLiteral("--autostart");
}

QByteArray XdgAutostartLoginItemService::entry(const QString& executable)
{
    for (const QChar c : executable) {
        // A line break would end the Exec line and start a line of the path's choosing.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            throw LoginItemError("the path of Velmo contains a control character");
    }
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Velmo\n");
    text += QStringLiteral("Comment=Tasks, notes and clipboard history\n");
    text +=
        QStringLiteral("Exec=") + execArgument(executable) + QLatin1Char(' ') + autostartArgument() + QLatin1Char('\n');
    text += QStringLiteral("Icon=velmo\n");
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("NoDisplay=true\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

LoginItemStatus XdgAutostartLoginItemService::status()
{
    const QString path = entryPath();
    if (!m_files.exists(path))
        return LoginItemStatus::notRegistered;
    try {
        // The shared autostart folder is often kept in a dotfiles repository as links.
        if (isSwitchedOff(m_files.readFile(path, maximumEntrySize, FileSystem::Links::follow)))
            return LoginItemStatus::notRegistered;
    } catch (const FileError&) {
        // An entry we cannot read (too large, not a file) does not start Velmo as we wrote it.
        return LoginItemStatus::notRegistered;
    }
    return LoginItemStatus::enabled;
}

void XdgAutostartLoginItemService::registerItem()
{
    const QString executable = m_executable.isEmpty() ? QCoreApplication::applicationFilePath() : m_executable;
    if (executable.isEmpty())
        throw LoginItemError("the path of Velmo is unknown");
    const QByteArray text = entry(executable);
    const QString path = entryPath();
    const QString folder = QFileInfo(path).path();
    // The autostart folder is shared with other applications: created when missing, never
    // changed when it exists.
    if (!m_files.exists(folder))
        m_files.makePrivateDirectory(folder);
    m_files.writeAtomically(path, text);
}

void XdgAutostartLoginItemService::unregisterItem()
{
    const QString path = entryPath();
    if (m_files.exists(path))
        m_files.remove(path);
}

} // namespace velmo
