#include "DesktopEntryNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QSet>

namespace velmo {

namespace {

constexpr int maximumEntries = 5000;
constexpr qint64 maximumEntryBytes = 64 * 1024;
constexpr int rescanInterval = 60 * 1000;

} // namespace

DesktopEntryNames::DesktopEntryNames(QStringList dataDirectories, QString locale)
    : m_directories(std::move(dataDirectories))
    , m_locale(locale.isEmpty() ? QLocale::system().name() : locale)
{}

QStringList DesktopEntryNames::standardDataDirectories()
{
    QStringList directories;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    directories.append(home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home);
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& directory : system.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        directories.append(directory);
    return directories;
}

std::optional<QString> DesktopEntryNames::nameFor(const QString& windowClass)
{
    if (windowClass.isEmpty())
        return std::nullopt;
    const QString key = windowClass.toLower();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_scanned || (attempt == 1 && m_rescanAllowed.hasExpired()))
            scan();
        if (const auto found = m_byWindowClass.constFind(key); found != m_byWindowClass.cend())
            return *found;
        if (const auto found = m_byFileID.constFind(key); found != m_byFileID.cend())
            return *found;
    }
    return std::nullopt;
}

void DesktopEntryNames::scan()
{
    m_scanned = true;
    m_rescanAllowed = QDeadlineTimer(rescanInterval);
    m_byWindowClass.clear();
    m_byFileID.clear();
    int read = 0;
    // An entry hides those of the same ID in less important folders, also when it is hidden.
    QSet<QString> seen;
    for (const QString& directory : m_directories) {
        const QString applications = directory + QStringLiteral("/applications");
        QDirIterator it(applications, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories);
        while (it.hasNext() && read < maximumEntries) {
            const QString path = it.next();
            ++read;
            // The desktop file ID: the path below "applications" with '/' as '-'.
            QString id = path.mid(applications.size() + 1);
            id.chop(int(qstrlen(".desktop")));
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id.toLower()))
                continue;
            seen.insert(id.toLower());
            readEntry(path, id);
        }
    }
}

void DesktopEntryNames::readEntry(const QString& path, const QString& fileID)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.read(maximumEntryBytes);
    const QString language = m_locale.section(QLatin1Char('_'), 0, 0);
    QString name;
    QString localName;
    QString languageName;
    QString windowClass;
    bool inEntry = false;
    bool hidden = false;
    for (const QByteArray& rawLine : bytes.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            if (inEntry)
                break; // only the main group names the application
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Name"))
            name = value;
        else if (key == QStringLiteral("Name[%1]").arg(m_locale))
            localName = value;
        else if (key == QStringLiteral("Name[%1]").arg(language))
            languageName = value;
        else if (key == QLatin1String("StartupWMClass"))
            windowClass = value;
        else if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            hidden = true;
    }
    const QString shown = !localName.isEmpty() ? localName : !languageName.isEmpty() ? languageName : name;
    if (hidden || shown.isEmpty())
        return;
    // Of two entries claiming a class, the one read first (a more important folder) names it.
    if (!windowClass.isEmpty() && !m_byWindowClass.contains(windowClass.toLower()))
        m_byWindowClass.insert(windowClass.toLower(), shown);
    const QString id = fileID.toLower();
    if (!m_byFileID.contains(id))
        m_byFileID.insert(id, shown);
    const QString lastPart = id.section(QLatin1Char('.'), -1);
    if (lastPart != id && !m_byFileID.contains(lastPart))
        m_byFileID.insert(lastPart, shown);
}

} // namespace velmo
