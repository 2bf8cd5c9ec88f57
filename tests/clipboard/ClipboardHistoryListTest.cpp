/*
 * Checks how stored clips are filtered, grouped, named and aged for display, and how image bytes
 * become a thumbnail. The clip tests build Clip values in memory with clipAt and pass them to
 * ClipboardHistoryList; texts reduces a result to its strings, so one comparison covers both
 * content and order. Where an age matters, the current time is an argument, so expected ages do
 * not depend on the system clock. The thumbnail test encodes small pictures with pngOf and
 * compares sizes and colours after scaling.
 */
#include "clipboard/ClipboardHistoryList.h"
#include "clipboard/ClipboardImages.h"

#include "QtPrinters.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace velmo {
namespace {

// The kind stays at Clip's default, so a test about an image sets it afterwards. copiedAt is in
// seconds: 1000 seen from 1000 + 120 reads as two minutes ago.
Clip clipAt(const QString& text, double copiedAt, const QString& source = QStringLiteral("Editor"), bool pinned = false)
{
    Clip clip;
    clip.text = text;
    clip.source = source;
    clip.copiedAt = Date(copiedAt);
    clip.pinned = pinned;
    return clip;
}

QStringList texts(const std::vector<Clip>& clips)
{
    QStringList list;
    for (const Clip& clip : clips)
        list.append(clip.text);
    return list;
}

TEST(ClipboardHistoryListTest, MatchesTextAndSourceInAnyCaseNewestFirst)
{
    // The store's order is not the time order; two clips share a time.
    const std::vector<Clip> clips{clipAt(QStringLiteral("b"), 20), clipAt(QStringLiteral("a"), 30),
                                  clipAt(QStringLiteral("c"), 20, QStringLiteral("Firefox"), true),
                                  clipAt(QStringLiteral("d fire"), 10)};
    // An empty search keeps all four. a (30) leads and d fire (10) ends; b and c tie at 20 and
    // must keep the order they were given in.
    EXPECT_EQ(texts(ClipboardHistoryList::matches(clips, QString())), QStringList({"a", "b", "c", "d fire"}));
    // By source name and by text, whatever the case.
    EXPECT_EQ(texts(ClipboardHistoryList::matches(clips, QStringLiteral("FIRE"))), QStringList({"c", "d fire"}));
    EXPECT_TRUE(ClipboardHistoryList::matches(clips, QStringLiteral("nothing")).empty());
    // Listed: the pinned group, then the recent one, each in the order of the matches.
    EXPECT_EQ(texts(ClipboardHistoryList::listed(clips, QString())), QStringList({"c", "a", "b", "d fire"}));
    EXPECT_EQ(texts(ClipboardHistoryList::listed(clips, QStringLiteral("FIRE"))), QStringList({"c", "d fire"}));
    EXPECT_TRUE(ClipboardHistoryList::hasUnpinned(clips));
    // clips[2] is c, the one pinned clip, so alone it leaves nothing unpinned.
    EXPECT_FALSE(ClipboardHistoryList::hasUnpinned({clips[2]}));
}

TEST(ClipboardHistoryListTest, NamesAndToolTip)
{
    Clip image = clipAt(QString(), 0, QStringLiteral("GIMP"));
    image.kind = ClipKind::image;
    EXPECT_EQ(ClipboardHistoryList::displayText(image), "Image");
    EXPECT_EQ(ClipboardHistoryList::copyLabel(image), "Copy image");
    const Clip text = clipAt(QStringLiteral("hello"), 1000, QStringLiteral("Terminal"));
    EXPECT_EQ(ClipboardHistoryList::copyLabel(text), "Copy hello");
    EXPECT_EQ(ClipboardHistoryList::toolTip(text, Date(1000 + 120)), "hello\nTerminal · 2 min. ago");
    const Clip lines = clipAt(QStringLiteral("a\r\nb\tc"), 1000, QStringLiteral("Terminal"));
    // Each line break or tab character becomes one space, so \r\n leaves two.
    EXPECT_EQ(ClipboardHistoryList::displayText(lines), "a  b c");
}

TEST(ClipboardHistoryListTest, LongTextsAreShownInPart)
{
    const QString source = QStringLiteral("Terminal");
    // A megabyte: the row and the tool tip take the first thousand characters.
    const Clip long_ = clipAt(QString(1 << 20, QLatin1Char('x')), 0, source);
    // The ellipsis is added to the thousand characters, which makes 1001.
    EXPECT_EQ(ClipboardHistoryList::displayText(long_), QString(1000, QLatin1Char('x')) + QChar(0x2026));
    EXPECT_TRUE(ClipboardHistoryList::toolTip(long_, Date(0))
                    .startsWith(QString(1000, QLatin1Char('x')) + QChar(0x2026) + '\n'));
    // Exactly a thousand: all of it.
    EXPECT_EQ(ClipboardHistoryList::displayText(clipAt(QString(1000, QLatin1Char('y')), 0, source)),
              QString(1000, QLatin1Char('y')));
    // A character outside the Basic Multilingual Plane across the cut is not split.
    const Clip emoji =
        clipAt(QString(999, QLatin1Char('z')) + QString::fromUtf8("😀") + QStringLiteral("tail"), 0, source);
    // The emoji takes two UTF-16 units, at indexes 999 and 1000. A cut after 1000 units would
    // leave half of it, so the text stops at 999.
    EXPECT_EQ(ClipboardHistoryList::displayText(emoji), QString(999, QLatin1Char('z')) + QChar(0x2026));
    // Many short lines: twenty of them.
    QStringList many;
    for (int i = 0; i < 30; ++i)
        many << QString::number(i);
    // The thirty lines come to only 79 characters with their breaks, so it is the line limit that
    // cuts here, not the thousand characters.
    const QString tip = ClipboardHistoryList::toolTip(clipAt(many.join('\n'), 0, source), Date(0));
    EXPECT_TRUE(tip.startsWith(many.mid(0, 20).join('\n') + QChar(0x2026) + '\n')) << tip.toStdString();
}

TEST(ClipboardHistoryListTest, RelativeAgeInShortUnits)
{
    // Ages round down to a whole unit: 3599 seconds is 59 minutes, 45 days is one month. A
    // negative age is a clip dated after now.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "now"},
        {0.5, "now"},
        {1, "1 sec. ago"},
        {59, "59 sec. ago"},
        {60, "1 min. ago"},
        {3599, "59 min. ago"},
        {3600, "1 hr. ago"},
        {86400, "1 day ago"},
        {2 * 86400 + 5, "2 days ago"},
        {7 * 86400, "1 wk. ago"},
        {45 * 86400, "1 mo. ago"},
        {400 * 86400, "1 yr. ago"},
        {-120, "in 2 min."},
    };
    const Date now(1'700'000'000);
    for (const auto& c : cases)
        EXPECT_EQ(ClipboardHistoryList::relativeAge(now - c.seconds, now), QString::fromUtf8(c.text)) << c.seconds;
}

// The buffer writes into bytes, so the array holds the whole PNG once save returns.
QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

TEST(ClipboardHistoryListTest, ThumbnailFitsItsSideAndRefusesWhatIsNoImageOrTooLarge)
{
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(QColor(0xd0, 0x60, 0x30));
    const auto thumbnail = ClipboardImages::thumbnail(pngOf(wide), 44, 40'000'000);
    ASSERT_TRUE(thumbnail);
    // The longer side becomes 44 and the other follows: 100 × 44 / 300 = 14.67, cut to 14.
    EXPECT_EQ(thumbnail->size(), QSize(44, 14));
    EXPECT_EQ(QColor(thumbnail->pixel(20, 7)), QColor(0xd0, 0x60, 0x30));
    // An indexed one-bit PNG, as some tools write a plain colour, keeps its colour.
    const auto indexed = ClipboardImages::thumbnail(pngOf(wide.convertToFormat(QImage::Format_Indexed8)), 44, 1e9);
    ASSERT_TRUE(indexed);
    EXPECT_EQ(QColor(indexed->pixel(20, 7)), QColor(0xd0, 0x60, 0x30));

    QImage mono(300, 100, QImage::Format_Mono);
    // Both palette entries hold the same colour, so the result does not hang on which bit value
    // the pixels carry.
    mono.setColorTable({QColor(0xd0, 0x60, 0x30).rgb(), QColor(0xd0, 0x60, 0x30).rgb()});
    mono.fill(0);
    const auto oneBit = ClipboardImages::thumbnail(pngOf(mono), 44, 1e9);
    ASSERT_TRUE(oneBit);
    EXPECT_EQ(QColor(oneBit->pixel(20, 7)), QColor(0xd0, 0x60, 0x30));

    EXPECT_FALSE(ClipboardImages::thumbnail(QByteArray("not an image"), 44, 40'000'000));
    // The header's size is checked before anything is decoded.
    EXPECT_FALSE(ClipboardImages::thumbnail(pngOf(wide), 44, 300 * 100 - 1));
}

} // namespace
} // namespace velmo
