#include "SessionBusFixture.h"

#include "platform/linux/DBusFileRevealer.h"

#include "FakeUrlOpener.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QSignalSpy>
#include <QStringList>
#include <QUrl>
#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

// A file manager on the private session bus the test command starts: it records what it was
// asked to show, or refuses.
namespace {

class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
    bool refuses = false;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        if (refuses) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
            return;
        }
        shown.append(uris);
    }
};

const QString service = QStringLiteral("org.freedesktop.FileManager1");
const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");

class DBusFileRevealerTest : public SessionBusFixture {
protected:
    void serve()
    {
        ASSERT_TRUE(m_fake.registerObject(objectPath, &manager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_fake.registerService(service));
    }
    void TearDown() override
    {
        if (m_fake.isConnected()) {
            m_fake.unregisterService(service);
            m_fake.unregisterObject(objectPath);
        }
        SessionBusFixture::TearDown();
    }
    // Reveals and waits for the answer; whether the file manager showed it.
    bool reveal(const QString& path)
    {
        DBusFileRevealer revealer(folders);
        QSignalSpy answered(&revealer, &DBusFileRevealer::answered);
        revealer.reveal(path);
        EXPECT_TRUE(answered.wait(patience));
        return !answered.isEmpty() && answered.first().first().toBool();
    }

    FakeFileManager manager;
    FakeUrlOpener folders;
};

} // namespace

TEST_F(DBusFileRevealerTest, TheFileManagerIsAskedToShowTheFileByItsAddress)
{
    serve();
    // A name a shell would split or expand stays one address.
    const QString path = QStringLiteral("/tmp/Velmo rec $(touch x);'a'/take #1.mov");
    EXPECT_TRUE(reveal(path));
    ASSERT_EQ(manager.shown.size(), 1);
    EXPECT_EQ(manager.shown.first(), QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(folders.opened.isEmpty());
}

TEST_F(DBusFileRevealerTest, WithoutAFileManagerOrWhenItRefusesTheFolderIsOpened)
{
    const QString path = QStringLiteral("/tmp/recordings/take.mov");
    EXPECT_FALSE(reveal(path)) << "nobody owns the name";
    manager.refuses = true;
    serve();
    EXPECT_FALSE(reveal(path)) << "the file manager refuses";
    EXPECT_EQ(folders.opened, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/recordings")),
                                          QUrl::fromLocalFile(QStringLiteral("/tmp/recordings"))}));
}

#include "DBusFileRevealerTest.moc"
