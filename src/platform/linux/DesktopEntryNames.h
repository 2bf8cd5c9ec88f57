#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmo {

// The names applications give themselves in their desktop entries, found by window class:
// an entry's StartupWMClass first, then its file name (or the last part of a reverse-domain
// one), compared without regard to case. The entries are read once, and again when a class
// is not found and the last reading is a minute old.
class DesktopEntryNames {
public:
    // Data folders whose "applications" folders hold the entries, most important first.
    explicit DesktopEntryNames(QStringList dataDirectories = standardDataDirectories(), QString locale = {});

    std::optional<QString> nameFor(const QString& windowClass);

    // $XDG_DATA_HOME and $XDG_DATA_DIRS, with their defaults.
    static QStringList standardDataDirectories();

    // The identifier windows of the application of the desktop entry at `path` carry, as the
    // clipboard's exclusions compare it: its StartupWMClass, else its file name without
    // ".desktop" (an application ID, which newer toolkits give their windows as their class).
    // None when the file is no desktop entry.
    static std::optional<QString> identifierOf(const QString& path);

private:
    void scan();
    void readEntry(const QString& path, const QString& fileID);

    QStringList m_directories;
    QString m_locale;
    bool m_scanned = false;
    QDeadlineTimer m_rescanAllowed;
    QHash<QString, QString> m_byWindowClass;
    QHash<QString, QString> m_byFileID;
};

} // namespace velmo
