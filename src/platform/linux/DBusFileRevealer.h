#pragma once

#include "platform/FileRevealer.h"

#include <QDBusConnection>
#include <QObject>

namespace velmo {

class UrlOpener;

// Asks the file manager on the session bus to show the file selected
// (org.freedesktop.FileManager1.ShowItems with the file's address); where none answers there,
// or it refuses, opens the folder that holds it through `folders`. No command line is ever
// built from the path. Main thread.
class DBusFileRevealer final : public QObject, public FileRevealer {
    Q_OBJECT
public:
    explicit DBusFileRevealer(UrlOpener& folders, QDBusConnection bus = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr);

    void reveal(const QString& path) override;

Q_SIGNALS:
    // The request was answered: by the file manager, or by opening the folder.
    void answered(bool shownByFileManager);

private:
    UrlOpener& m_folders;
    QDBusConnection m_bus;
};

} // namespace velmo
