// The isolated workspace's private clipboard, an X selection spoken with our own code,
// against another client: reading its targets and data, large transfers both ways, change
// counts, and owners that stall.
#include "ClipboardImageSamples.h"
#include "QtPrinters.h"
#include "SelectionOwner.h"

#include "platform/linux/X11SelectionPasteboard.h"
#include "platform/linux/X11SelectionReader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

// The pasteboard and the owners it is tested against must use the same selection name. With a name
// of their own, the tests leave the desktop's CLIPBOARD selection alone.
const QString selectionName = QStringLiteral("local.velmo.focus.qa.test");

// Varied content makes a lost, repeated or swapped piece of a transfer show up when the bytes are
// compared. The generator restarts from the same seed on each call.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

class X11SelectionPasteboardTest : public ::testing::Test {
protected:
    std::unique_ptr<X11SelectionPasteboard> pasteboard;
    // A test changes these before it constructs an owner; SetUp has already filled in the
    // selection name.
    SelectionOwner::Options options;

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        pasteboard = std::make_unique<X11SelectionPasteboard>(selectionName);
        ASSERT_TRUE(pasteboard->isConnected());
        options.selection = selectionName;
    }

    // The count moves when the server's notice arrives, a moment after the owner changed.
    bool countMovesFrom(qint64 count)
    {
        // Change notices are handled only while events are processed, so the loop pumps them
        // between short sleeps. It ends at the first move or after three seconds, and the return
        // value tells which.
        const QDeadlineTimer deadline(3000);
        while (pasteboard->changeCount() == count && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        return pasteboard->changeCount() != count;
    }

    // Pumps events for the whole time without stopping early, so that a late, unwanted change of
    // the count has the chance to show before a test checks that there was none.
    void settle(int milliseconds)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
    }
};

TEST_F(X11SelectionPasteboardTest, ReadsAnotherOwnersTypesAndData)
{
    // Must be read before the owner exists; taken later, it could already include the change that
    // is waited for.
    const qint64 before = pasteboard->changeCount();
    const QByteArray png = encoded(sampleImage(), "png");
    // The same word is offered in two encodings, UTF-8 and Latin-1, where é is the single byte E9.
    // The URI list mixes a comment, a web address and a file, so that the reads below have
    // something to separate.
    SelectionOwner owner(
        {{QStringLiteral("image/png"), png},
         {QStringLiteral("UTF8_STRING"), QString::fromUtf8("héllo").toUtf8()},
         {QStringLiteral("STRING"), QByteArray("h\xe9llo")},
         {QStringLiteral("x-kde-passwordManagerHint"), "secret"},
         {QStringLiteral("text/uri-list"), "# comment\r\nhttps://example.com/a\r\nfile:///tmp/x%20y\r\n"},
         {QStringLiteral("text/rtf"), "{\\rtf1 r}"}},
        options);
    ASSERT_TRUE(owner.owns());
    ASSERT_TRUE(countMovesFrom(before));

    const QStringList types = QCoro::waitFor(pasteboard->types());
    for (const QString& type :
         {QStringLiteral("image/png"), QStringLiteral("text/plain"), QStringLiteral("x-kde-passwordManagerHint"),
          QStringLiteral("text/uri-list"), QStringLiteral("text/rtf")})
        EXPECT_TRUE(types.contains(type)) << type.toStdString();
    EXPECT_FALSE(types.contains(QStringLiteral("TARGETS")));
    EXPECT_FALSE(types.contains(QStringLiteral("UTF8_STRING"))) << "text is offered once, as text/plain";

    EXPECT_EQ(QCoro::waitFor(pasteboard->data(Pasteboard::pngType)), png);
    EXPECT_EQ(QCoro::waitFor(pasteboard->string(Pasteboard::stringType)), QString::fromUtf8("héllo"));
    // The one URI list feeds two reads: fileURLs keeps just the file entry, while urlType gives
    // the web address. The comment line turns up in neither.
    EXPECT_EQ(QCoro::waitFor(pasteboard->fileURLs()), QList<QUrl>{QUrl(QStringLiteral("file:///tmp/x%20y"))});
    EXPECT_EQ(QCoro::waitFor(pasteboard->string(Pasteboard::urlType)), QStringLiteral("https://example.com/a"));
    EXPECT_EQ(QCoro::waitFor(pasteboard->data(Pasteboard::rtfType)), QByteArray("{\\rtf1 r}"));
    // A type the owner does not offer gives nullopt, not empty data.
    EXPECT_EQ(QCoro::waitFor(pasteboard->data(Pasteboard::tiffType)), std::nullopt);
}

TEST_F(X11SelectionPasteboardTest, LatinTextWhenThatIsAllThereIs)
{
    // The byte E9 alone is not valid UTF-8, so the expected text comes out only if STRING is
    // decoded as Latin-1.
    SelectionOwner owner({{QStringLiteral("STRING"), QByteArray("caf\xe9")}}, options);
    ASSERT_TRUE(owner.owns());
    EXPECT_EQ(QCoro::waitFor(pasteboard->string(Pasteboard::stringType)), QString::fromUtf8("café"));
}

TEST_F(X11SelectionPasteboardTest, ReadsLargeDataInIncrements)
{
    // 2 MiB + 5 is 2097157 bytes: 32 full pieces of 65536 and a last one of 5, so a short final
    // piece is covered too.
    const QByteArray large = randomBytes(2 * 1024 * 1024 + 5); // 64 KiB pieces
    SelectionOwner owner({{QStringLiteral("image/png"), large}}, options);
    ASSERT_TRUE(owner.owns());
    EXPECT_EQ(QCoro::waitFor(pasteboard->data(Pasteboard::pngType)), large);
}

TEST_F(X11SelectionPasteboardTest, ServesWhatItWritesToOtherClients)
{
    const QByteArray large = randomBytes(3 * 1024 * 1024 + 17); // beyond one request: sent in increments
    PasteboardItem item;
    item.data.emplace_back(Pasteboard::pngType, large);
    item.strings.emplace_back(Pasteboard::stringType, QString::fromUtf8("naïve"));
    const qint64 before = pasteboard->changeCount();
    ASSERT_TRUE(pasteboard->writeObjects({item}));
    // Read straight after the write, with no events pumped by the test in between: the count has
    // to move within writeObjects itself.
    const qint64 written = pasteboard->changeCount();
    EXPECT_NE(written, before);

    const QStringList targets = SelectionOwner::targets(selectionName);
    for (const QString& target : {QStringLiteral("TARGETS"), QStringLiteral("TIMESTAMP"), QStringLiteral("image/png"),
                                  QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain")})
        EXPECT_TRUE(targets.contains(target)) << target.toStdString() << " in " << targets.join(' ').toStdString();
    // The one string written is served in both encodings: ï is C3 AF in UTF8_STRING and the single
    // byte EF in STRING.
    EXPECT_EQ(SelectionOwner::read(QStringLiteral("UTF8_STRING"), selectionName), QString::fromUtf8("naïve").toUtf8());
    EXPECT_EQ(SelectionOwner::read(QStringLiteral("STRING"), selectionName), QByteArray("na\xefve"));
    EXPECT_EQ(SelectionOwner::read(QStringLiteral("image/png"), selectionName), large);
    EXPECT_EQ(SelectionOwner::read(QStringLiteral("image/tiff"), selectionName), std::nullopt) << "not offered";

    // Reading our own contents needs no round trip, and our write moved the count once only.
    EXPECT_EQ(QCoro::waitFor(pasteboard->data(Pasteboard::pngType)), large);
    // Leaves time for the server's notice of our own ownership to arrive, which must not be
    // counted a second time.
    settle(200);
    EXPECT_EQ(pasteboard->changeCount(), written);
}

TEST_F(X11SelectionPasteboardTest, CountsEveryOwnerChange)
{
    PasteboardItem item;
    item.strings.emplace_back(Pasteboard::stringType, QStringLiteral("ours"));
    ASSERT_TRUE(pasteboard->writeObjects({item}));
    // The baseline includes our own write, so the next move can only come from another owner.
    qint64 count = pasteboard->changeCount();
    {
        SelectionOwner first({{QStringLiteral("UTF8_STRING"), "first"}}, options);
        ASSERT_TRUE(first.owns());
        ASSERT_TRUE(countMovesFrom(count));
        count = pasteboard->changeCount();
        EXPECT_EQ(QCoro::waitFor(pasteboard->string(Pasteboard::stringType)), QStringLiteral("first"))
            << "ours is gone";
        SelectionOwner second({{QStringLiteral("UTF8_STRING"), "second"}}, options);
        ASSERT_TRUE(second.owns());
        // Taking the selection also tells the previous owner that it lost it, so first is out of
        // play before its destructor runs.
        EXPECT_TRUE(first.hasLostTheSelection());
        ASSERT_TRUE(countMovesFrom(count));
        // Last baseline while second still owns the selection. At the closing brace second is
        // destroyed first and gives it up; first had already lost it, so one change is expected.
        count = pasteboard->changeCount();
        EXPECT_EQ(QCoro::waitFor(pasteboard->string(Pasteboard::stringType)), QStringLiteral("second"));
    }
    // The owner went away: that too is a change, after which nothing is offered.
    ASSERT_TRUE(countMovesFrom(count));
    EXPECT_TRUE(QCoro::waitFor(pasteboard->types()).isEmpty());
    // Taken after the read of the empty selection, to show that the count then stays at rest with
    // no owner left.
    count = pasteboard->changeCount();
    settle(100);
    EXPECT_EQ(pasteboard->changeCount(), count);
}

TEST_F(X11SelectionPasteboardTest, AnOwnerThatNeverAnswersIsGivenUpOn)
{
    // A short limit keeps the test quick, as the read of the stalled owner has to run into it.
    pasteboard->setReplyTimeout(300);
    {
        options.stall = true;
        SelectionOwner stalled({{QStringLiteral("image/png"), "never sent"}}, options);
        ASSERT_TRUE(stalled.owns());
        // A stalled owner still lists its targets; only the data itself is held back, so the next
        // read is the one that times out.
        EXPECT_TRUE(QCoro::waitFor(pasteboard->types()).contains(QStringLiteral("image/png")));
        EXPECT_EQ(QCoro::waitFor(pasteboard->data(Pasteboard::pngType)), std::nullopt);
    }
    // The next owner's answer is not mixed up with the abandoned request.
    options.stall = false;
    SelectionOwner next({{QStringLiteral("image/png"), "sent"}}, options);
    ASSERT_TRUE(next.owns());
    EXPECT_EQ(QCoro::waitFor(pasteboard->data(Pasteboard::pngType)), QByteArray("sent"));
}

TEST_F(X11SelectionPasteboardTest, ATransferPastItsDeadlineGivesUpTheWholeChange)
{
    pasteboard->setTransferDeadline(800);
    options.chunk = 1;
    options.drip = 300; // each increment comes in time, the whole never does
    {
        const qint64 before = pasteboard->changeCount();
        // The text has 21 bytes. In chunks of 1 with a pause of 300 between them it would need
        // about 6000, far more than the deadline of 800.
        SelectionOwner dripping({{QStringLiteral("image/png"), "twenty bytes, slowly."}}, options);
        ASSERT_TRUE(dripping.owns());
        // Waits until this owner's change is counted, so that a late notice cannot pass for a new
        // change between the failed read and the checks after it.
        ASSERT_TRUE(countMovesFrom(before));
        EXPECT_TRUE(QCoro::waitFor(pasteboard->types()).contains(QStringLiteral("image/png")));
        EXPECT_EQ(QCoro::waitFor(pasteboard->data(Pasteboard::pngType)), std::nullopt);
        // The rest of that change is not asked for again: it comes back empty at once, well
        // within the time one answer may take.
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_TRUE(QCoro::waitFor(pasteboard->types()).isEmpty());
        EXPECT_EQ(QCoro::waitFor(pasteboard->string(Pasteboard::stringType)), std::nullopt);
        EXPECT_LT(elapsed.elapsed(), X11SelectionReader::defaultReplyTimeout);
    }
    // The next owner is read as usual.
    options = SelectionOwner::Options();
    options.selection = selectionName;
    SelectionOwner next({{QStringLiteral("image/png"), "sent"}}, options);
    ASSERT_TRUE(next.owns());
    EXPECT_EQ(QCoro::waitFor(pasteboard->data(Pasteboard::pngType)), QByteArray("sent"));
}

// A plain TEST without the fixture, so it also runs where DISPLAY is unset. With no connection the
// reads give their empty answers, the count is 0 and a write reports failure.
TEST(SelectionPasteboardWithoutDisplay, HoldsNothingAndRefusesWrites)
{
    X11SelectionPasteboard pasteboard(QStringLiteral("local.velmo.focus.qa"), ":9999");
    EXPECT_FALSE(pasteboard.isConnected());
    EXPECT_EQ(pasteboard.changeCount(), 0);
    EXPECT_TRUE(QCoro::waitFor(pasteboard.types()).isEmpty());
    EXPECT_EQ(QCoro::waitFor(pasteboard.string(Pasteboard::stringType)), std::nullopt);
    PasteboardItem item;
    item.strings.emplace_back(Pasteboard::stringType, QStringLiteral("x"));
    EXPECT_FALSE(pasteboard.writeObjects({item}));
}

} // namespace
} // namespace velmo::test
