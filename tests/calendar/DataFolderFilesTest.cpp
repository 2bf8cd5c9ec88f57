// The files Velmo writes atomically in its data folder, by the store, the calendar's
// reminders and the cloud, are all in the one list, and what a killed write of any of them leaves behind
// is gone at the next start.
#include "platform/DataFolderFiles.h"
#include "calendar/CalendarReminderController.h"
#include "cloud/VelmoCloudFolder.h"

#include "CalendarTestSupport.h"
#include "FakeCalendarService.h"
#include "StoreFixture.h"
#include "WorkspaceSamples.h"

#include <QDirIterator>
#include <QRegularExpression>

using namespace velmo;
using namespace velmo::test;

namespace {

class DataFolderFilesTest : public StoreFixture {
protected:
    // The list's entry for a file at `relative` (to the data folder), if any.
    static const DataFolderFiles::Entry* entryFor(const QString& relative)
    {
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QString() : relative.left(slash);
        const QString name = relative.mid(slash + 1);
        for (const DataFolderFiles::Entry& entry : DataFolderFiles::atomicallyWritten()) {
            const QRegularExpression pattern(QLatin1String("\\A(?:") + entry.namePattern + QLatin1String(")\\z"));
            if (folder == entry.folder && pattern.match(name).hasMatch())
                return &entry;
        }
        return nullptr;
    }

    // Every regular file under the data folder, relative to it.
    QStringList filesInDataFolder() const
    {
        QStringList found;
        QDirIterator it(dataDir(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(QDir(dataDir()).relativeFilePath(it.next()));
        return found;
    }
};

} // namespace

TEST_F(DataFolderFilesTest, EveryFileWrittenInTheDataFolderIsListed)
{
    // An unreadable state file is kept aside as a copy.
    writeState(QByteArray("not json"));
    makeStore();
    ASSERT_TRUE(store->recoveryRequired());
    store.reset();
    ASSERT_TRUE(QFile::remove(path(DataFolderFiles::state)));

    // The state file, a day's backup and a clip's image.
    AppStore& s = makeStore();
    Clip image = sampleClip(QStringLiteral("copied"));
    image.kind = ClipKind::image;
    image.imageData = QByteArray("\x89PNG image", 10);
    s.clips().add(image);
    s.save();

    // The reminders' dismissals, under the name the application gives them.
    const Date t0 = at("2024-05-01T08:00:00Z");
    clock.set(t0);
    FakeCalendarService service;
    service.serveOneEvent(QStringLiteral("stand-up"), QStringLiteral("Stand-up"), t0 + 300, t0 + 3900, 10);
    CalendarReminderController reminders(
        &service, dataDir() + QLatin1Char('/') + DataFolderFiles::calendarReminderDismissals, clock, scheduler, files);
    reminders.start();
    ASSERT_TRUE(reminders.current());
    reminders.dismiss(reminders.current()->id);

    // The cloud's sync state, its copy of the workspace from before the first sign-in, a backup.
    VelmoCloudFolder cloud(dataDir(), clock, files);
    cloud.writeLocalState({});
    cloud.writeBeforeCloud(VelmoCloudSnapshot());
    cloud.backup(VelmoCloudSnapshot(), VelmoCloudFolder::beforeConnect);

    const QStringList found = filesInDataFolder();
    for (const QString& file : found)
        EXPECT_NE(entryFor(file), nullptr) << file.toStdString();
    // Every entry of the list was written here once.
    for (const DataFolderFiles::Entry& entry : DataFolderFiles::atomicallyWritten()) {
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const QString& file) {
            return entryFor(file) == &entry;
        })) << entry.namePattern.data();
    }
}

TEST_F(DataFolderFilesTest, TheTemporaryFilesOfEveryListedFileGoAtStart)
{
    writeState(emptyState());
    const QStringList written = {
        QStringLiteral("state.json"),
        QStringLiteral("state-unreadable-0A0A0A0A-0000-4000-8000-00000000000A.json"),
        QStringLiteral("calendar-reminder-dismissals.json"),
        QStringLiteral("backups/velmo-19700.json"),
        QStringLiteral("clipboard-images/") + QString(64, QLatin1Char('b')) + QStringLiteral(".png"),
        QStringLiteral("cloud/sync-state.json"),
        QStringLiteral("cloud/before-cloud.json"),
        QStringLiteral("cloud/conflict-mac-0A0A0A0A-0000-4000-8000-00000000000A.json"),
    };
    QStringList temporaries;
    for (const QString& file : written) {
        ASSERT_NE(entryFor(file), nullptr) << file.toStdString();
        const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
        temporaries.append(file.left(slash + 1) + QLatin1Char('.') + file.mid(slash + 1) + QStringLiteral(".Ab12Cd"));
        QDir().mkpath(QFileInfo(path(temporaries.last())).absolutePath());
        QFile stale(path(temporaries.last()));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("half");
    }
    // Each entry of the list has its example here.
    for (const DataFolderFiles::Entry& entry : DataFolderFiles::atomicallyWritten()) {
        EXPECT_TRUE(std::any_of(written.begin(), written.end(), [&](const QString& file) {
            return entryFor(file) == &entry;
        })) << entry.namePattern.data();
    }

    makeStore();
    for (const QString& temporary : temporaries)
        EXPECT_FALSE(QFileInfo::exists(path(temporary))) << temporary.toStdString();
}
