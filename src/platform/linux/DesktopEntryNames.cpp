/*
 * Builds two lookup tables from the desktop entries below the data folders and answers window
 * class queries from them. nameFor() triggers scan(), which walks the folders in order and hands
 * each file to readEntry(); that parses it and stores the name to show under lower-case keys.
 * Entries read earlier win, so the order of the folders decides conflicts. identifierOf() uses the
 * same parser on a single file and touches neither table.
 */
#include "DesktopEntryNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

namespace velmo {

namespace {

constexpr int maximumEntries = 5000;
// An entry is read only this far; keys beyond it go unseen.
constexpr qint64 maximumEntryBytes = 64 * 1024;
// In milliseconds, as QDeadlineTimer takes it.
constexpr int rescanInterval = 60 * 1000;

// The keys of an entry's main group that name the application.
struct DesktopEntryKeys {
    // Set once a "[Desktop Entry]" header was met; an unreadable file leaves it false.
    bool isEntry = false;
    QString name;
    QString localName;
    QString languageName;
    QString windowClass;
    bool hidden = false;
};

// Collects the raw values; choosing among the names is left to the caller. For the locale "de_DE",
// Name[de_DE] fills localName, Name[de] fills languageName and plain Name fills name. A key that
// occurs twice keeps its last value.
DesktopEntryKeys readDesktopEntryKeys(const QString& path, const QString& locale)
{
    DesktopEntryKeys keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    const QByteArray bytes = file.read(maximumEntryBytes);
    const QString language = locale.section(QLatin1Char('_'), 0, 0);
    bool inEntry = false;
    for (const QByteArray& rawLine : bytes.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            if (inEntry)
                break; // only the main group names the application
            inEntry = line == QLatin1String("[Desktop Entry]");
            keys.isEntry = keys.isEntry || inEntry;
            continue;
        }
        if (!inEntry || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines without '=' and those with nothing before it.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Name"))
            keys.name = value;
        else if (key == QStringLiteral("Name[%1]").arg(locale))
            keys.localName = value;
        else if (key == QStringLiteral("Name[%1]").arg(language))
            keys.languageName = value;
        else if (key == QLatin1String("StartupWMClass"))
            keys.windowClass = value;
        else if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            keys.hidden = true;
    }
    return keys;
}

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

// Both tables are tried on each of two passes, the window class table first. The first pass scans
// only if nothing was read yet; the second scans again only once the rescan interval has run out,
// so unknown classes cannot cause a directory walk on every call.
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
        // The count runs across all folders and includes skipped duplicates, so it bounds the
        // whole scan: once it is reached, later folders add nothing.
        while (it.hasNext() && read < maximumEntries) {
            const QString path = it.next();
            ++read;
            // The desktop file ID: the path below "applications" with '/' as '-'.
            QString id = path.mid(applications.size() + 1);
            // For example, "kde/viewer.desktop" below "applications" becomes the ID "kde-viewer".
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
    const DesktopEntryKeys keys = readDesktopEntryKeys(path, m_locale);
    const QString& name = keys.name;
    const QString& localName = keys.localName;
    const QString& languageName = keys.languageName;
    const QString& windowClass = keys.windowClass;
    const bool hidden = keys.hidden;
    // The most specific translation wins: full locale, then language, then the untranslated name.
    const QString shown = !localName.isEmpty() ? localName : !languageName.isEmpty() ? languageName : name;
    if (hidden || shown.isEmpty())
        return;
    // Of two entries claiming a class, the one read first (a more important folder) names it.
    if (!windowClass.isEmpty() && !m_byWindowClass.contains(windowClass.toLower()))
        m_byWindowClass.insert(windowClass.toLower(), shown);
    const QString id = fileID.toLower();
    if (!m_byFileID.contains(id))
        m_byFileID.insert(id, shown);
    // "org.example.Viewer" is also found as "viewer". An ID without a dot yields itself here and
    // needs no second key. As with full IDs, a key already taken keeps its name.
    const QString lastPart = id.section(QLatin1Char('.'), -1);
    if (lastPart != id && !m_byFileID.contains(lastPart))
        m_byFileID.insert(lastPart, shown);
}

std::optional<QString> DesktopEntryNames::identifierOf(const QString& path)
{
    // Only the presence of a plain Name matters here, not its translation, so a fixed locale will
    // do.
    const DesktopEntryKeys keys = readDesktopEntryKeys(path, QStringLiteral("C"));
    if (!keys.isEntry || keys.name.isEmpty())
        return std::nullopt;
    // Returned with its case as written, unlike the lower-case keys of the tables.
    if (!keys.windowClass.isEmpty())
        return keys.windowClass;
    QString id = QFileInfo(path).fileName();
    if (!id.endsWith(QLatin1String(".desktop")))
        return std::nullopt;
    id.chop(int(qstrlen(".desktop")));
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

} // namespace velmo
