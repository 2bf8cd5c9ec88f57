/*
 * Turns a path into an asynchronous bus call and reports the outcome through answered(). reveal()
 * returns while the call is pending; the watcher's handler later reads the reply and, on an error,
 * opens the containing folder before it emits. Without a bus connection the folder is opened and
 * answered(false) emitted before reveal() returns.
 */
#include "DBusFileRevealer.h"

#include "platform/UrlOpener.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QUrl>

namespace velmo {

namespace {

// A file manager answers at once; one that does not is no reason to leave the user waiting.
constexpr int answerMilliseconds = 5000;

} // namespace

DBusFileRevealer::DBusFileRevealer(UrlOpener& folders, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_folders(folders)
    , m_bus(std::move(bus))
{}

void DBusFileRevealer::reveal(const QString& path)
{
    const QFileInfo file(path);
    const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
    if (!m_bus.isConnected()) {
        m_folders.open(folder);
        Q_EMIT answered(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded)} << QString();
    // The watcher is a child of this object, so destroying the revealer drops a pending request. A
    // timeout arrives as an error, just like a refusal.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, answerMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, folder] {
        watcher->deleteLater();
        const bool shown = !watcher->isError();
        if (!shown)
            m_folders.open(folder);
        Q_EMIT answered(shown);
    });
}

} // namespace velmo

#include "moc_DBusFileRevealer.cpp"
