// The desktop's clipboard through Qt on the real X display, against xclip and another owner:
// what others copy reads back, what we write others read, and our own writes are not news.
#include "ClipboardImageSamples.h"
#include "FakeFrontmostApplication.h"
#include "QtPrinters.h"
#include "SelectionOwner.h"
#include "StoreFixture.h"
#include "XClip.h"

#include "clipboard/ClipboardService.h"
#include "platform/linux/QtClipboardPasteboard.h"

#include <QGuiApplication>
#include <QRandomGenerator>

namespace velmo::test {
namespace {

// Checks QtClipboardPasteboard from both sides: foreign owners copy and the pasteboard reads, then
// the pasteboard writes and xclip reads. A reading test notes the change count, has another client
// copy, and waits for the count to move before it looks at types or data, since news of a new
// owner arrives through the event loop. The last test puts a ClipboardService between the
// pasteboard and the fixture's store and judges it by the clips that end up there.
class GeneralPasteboardX11Test : public StoreFixture {
protected:
    std::shared_ptr<QtClipboardPasteboard> pasteboard;

    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X display";
        // Made after the platform check: a skip in SetUp keeps the test body from running, so no
        // test meets the null pointer.
        pasteboard = std::make_shared<QtClipboardPasteboard>();
    }

    // The count has to be taken before the copy; taken later it may already include the copy, and
    // the wait would run out.
    bool countMovesFrom(qint64 count)
    {
        return waitUntil([&] { return pasteboard->changeCount() != count; });
    }
};

TEST_F(GeneralPasteboardX11Test, ReadsWhatOthersCopy)
{
    qint64 count = pasteboard->changeCount();
    ASSERT_TRUE(xclipCopy("copied by xclip"));
    ASSERT_TRUE(countMovesFrom(count));
    EXPECT_TRUE(QCoro::waitFor(pasteboard->types()).contains(Pasteboard::stringType));
    EXPECT_EQ(QCoro::waitFor(pasteboard->string(Pasteboard::stringType)), QStringLiteral("copied by xclip"));

    QByteArray png = encoded(sampleImage(), "png");
    png = paddedTo(png, 3 * 1024 * 1024); // large enough to come in increments
    count = pasteboard->changeCount();
    // The list mixes a local file and a web address to show how it is split: fileURLs() gives just
    // the file, and urlType gives just the https address.
    SelectionOwner owner({{QStringLiteral("image/png"), png},
                          {QStringLiteral("text/uri-list"), "file:///tmp/a.png\r\nhttps://example.com/\r\n"},
                          {QStringLiteral("x-kde-passwordManagerHint"), "secret"}});
    ASSERT_TRUE(owner.owns());
    ASSERT_TRUE(countMovesFrom(count));
    const QStringList types = QCoro::waitFor(pasteboard->types());
    EXPECT_TRUE(types.contains(QStringLiteral("x-kde-passwordManagerHint"))) << types.join(' ').toStdString();
    EXPECT_EQ(QCoro::waitFor(pasteboard->data(Pasteboard::pngType)), png);
    EXPECT_EQ(QCoro::waitFor(pasteboard->fileURLs()), QList<QUrl>{QUrl(QStringLiteral("file:///tmp/a.png"))});
    EXPECT_EQ(QCoro::waitFor(pasteboard->string(Pasteboard::urlType)), QStringLiteral("https://example.com/"));
}

TEST_F(GeneralPasteboardX11Test, OthersReadWhatWeWrite)
{
    // Another owner leaves just before our write; the notice of it arrives after.
    {
        const qint64 before = pasteboard->changeCount();
        SelectionOwner leaving({{QStringLiteral("UTF8_STRING"), "leaving"}});
        ASSERT_TRUE(leaving.owns());
        ASSERT_TRUE(countMovesFrom(before));
    }
    PasteboardItem item;
    item.strings = {{Pasteboard::stringType, QString::fromUtf8("see https://example.com/ü")},
                    {Pasteboard::urlType, QStringLiteral("https://example.com/%C3%BC")}};
    ASSERT_TRUE(pasteboard->writeObjects({item}));
    // Taken straight after the write, so a late notice of the owner that left would show up as a
    // further step.
    const qint64 count = pasteboard->changeCount();
    const QStringList targets = xclipTargets();
    for (const QString& target :
         {QStringLiteral("UTF8_STRING"), QStringLiteral("text/x-moz-url"), QStringLiteral("text/uri-list")})
        EXPECT_TRUE(targets.contains(target)) << target.toStdString() << " in " << targets.join(' ').toStdString();
    EXPECT_EQ(xclipRead(), QString::fromUtf8("see https://example.com/ü").toUtf8());
    EXPECT_EQ(xclipRead(QStringLiteral("text/uri-list")), QByteArray("https://example.com/%C3%BC\r\n"));
    // The condition is never true, so this runs for the whole 200 ms and lets late notices come
    // in.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(pasteboard->changeCount(), count) << "our own write is counted once, when it is made";
}

TEST_F(GeneralPasteboardX11Test, ServiceRecordsCopiesAndNotItsOwnWrites)
{
    makeStore();
    auto frontmost = std::make_shared<FakeFrontmostApplication>();
    ClipboardService service(*store, pasteboard, frontmost, Scheduler::main());
    ASSERT_TRUE(xclipCopy("on the clipboard before the start"));
    // Gives the notice of this copy time to arrive before start(), so that it counts as old
    // content.
    waitUntil([] { return false; }, 100);
    service.start();

    // The blanks around the address must not stop it from being a link, and the read after copying
    // back expects them unchanged.
    ASSERT_TRUE(xclipCopy(" https://example.com/page \n"));
    ASSERT_TRUE(waitUntil([&] { return !store->clips().list().empty(); }, 3000));
    ASSERT_EQ(store->clips().list().size(), 1u);
    EXPECT_EQ(store->clips().list()[0].kind, ClipKind::link);
    EXPECT_EQ(store->clips().list()[0].source, QStringLiteral("Clipboard"));
    ASSERT_TRUE(xclipCopy("plain words"));
    ASSERT_TRUE(waitUntil([&] { return store->clips().list().size() == 2; }, 3000));

    const std::vector<Clip> before = store->clips().list();
    // The newest clip comes first, so before[0] is "plain words" and before[1] is the link.
    ASSERT_TRUE(service.copy(before[1]));
    const QStringList targets = xclipTargets();
    EXPECT_TRUE(targets.contains(QStringLiteral("text/x-moz-url"))) << targets.join(' ').toStdString();
    EXPECT_EQ(xclipRead(), QByteArray(" https://example.com/page \n"));
    waitUntil([] { return false; }, 1500); // two polls and more
    EXPECT_EQ(store->clips().list(), before);
}

} // namespace
} // namespace velmo::test
