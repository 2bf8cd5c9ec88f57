// How the pasteboard's types map onto the MIME types of Linux clipboards, both ways.
#include "QtPrinters.h"

#include "platform/linux/MimePasteboard.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

// Offered MIME data held in memory.
class MemoryPasteboard final : public MimePasteboard, private MimePasteboard::Contents {
public:
    // Order matters: read() takes the first entry whose type matches, so a second entry of the
    // same type would stay hidden. Tests assign this list directly to play another program's
    // clipboard.
    std::vector<std::pair<QString, QByteArray>> offered;
    // Every type passed to read(), found or not, in call order. Tests use it to see which types
    // the code under test really fetched.
    QStringList readTypes;

    qint64 changeCount() override { return 0; }
    void clearContents() override { offered.clear(); }

    // The pasteboard's reads are coroutines, so these three helpers block until the task is done
    // and hand the tests a plain value.
    QList<QUrl> fileURLsNow() { return QCoro::waitFor(MimePasteboard::fileURLs()); }
    std::optional<QByteArray> dataNow(const QString& type) { return QCoro::waitFor(MimePasteboard::data(type)); }
    std::optional<QString> stringNow(const QString& type) { return QCoro::waitFor(MimePasteboard::string(type)); }

protected:
    // Calls back at once with this object as the contents, so the callback has finished by the
    // time the task completes. The co_return is what makes this function a coroutine.
    QCoro::Task<> readContents(std::function<void(MimePasteboard::Contents&)> read) override
    {
        // The parameter hides the member function read(), so this runs the callback and not a
        // lookup.
        read(*this);
        co_return;
    }
    QStringList offeredTypes() override
    {
        QStringList types;
        for (const auto& [type, _] : offered)
            types.append(type);
        return types;
    }
    std::optional<QByteArray> read(const QString& mimeType) override
    {
        // Logged before the lookup, so that asking for a type that is not offered leaves a trace
        // too.
        readTypes.append(mimeType);
        for (const auto& [type, bytes] : offered)
            if (type == mimeType)
                return bytes;
        // Distinct from an offered type with no bytes, which returns an empty array.
        return std::nullopt;
    }
    std::optional<QString> readText() override
    {
        // Going through read() puts text reads into readTypes as well.
        const std::optional<QByteArray> bytes = read(stringType);
        return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
    }
    bool write(const std::vector<std::pair<QString, QByteArray>>& representations) override
    {
        // Replaces the whole list, so nothing from an earlier write can still be read.
        offered = representations;
        return true;
    }
};

// Returns the text's UTF-16 units as raw bytes in the host's byte order. The optional mark FF FE
// is the little-endian one, so it agrees with the units on a little-endian machine.
QByteArray utf16(const QString& text, bool byteOrderMark)
{
    QByteArray bytes = byteOrderMark ? QByteArray("\xFF\xFE", 2) : QByteArray();
    // size() counts 16-bit units, hence the doubling: "ä" is one unit and two bytes. QByteArray
    // copies the bytes, so the result does not depend on the text's lifetime.
    return bytes + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

TEST(MimePasteboard, ReadsUriLists)
{
    // Mixes CRLF and bare LF endings. Of the six lines, the comment, the blank one and "not a url"
    // must yield nothing, which leaves three URLs in their original order.
    const QByteArray list = "# copied by a file manager\r\nfile:///home/me/a%20b.txt\r\n\r\n"
                            "https://example.com/x\nnot a url\nfile:///tmp/c\n";
    EXPECT_EQ(MimePasteboard::uriList(list),
              (QList<QUrl>{QUrl(QStringLiteral("file:///home/me/a%20b.txt")),
                           QUrl(QStringLiteral("https://example.com/x")), QUrl(QStringLiteral("file:///tmp/c"))}));
}

TEST(MimePasteboard, ReadsBrowserLinks)
{
    // The first line is the address and the second the title. The "ä" makes a wrong decoding
    // visible, which plain ASCII might not.
    const QString link = QStringLiteral("https://example.com/ä\nThe page title");
    EXPECT_EQ(MimePasteboard::mozUrl(utf16(link, false)), QStringLiteral("https://example.com/ä"));
    EXPECT_EQ(MimePasteboard::mozUrl(utf16(link, true)), QStringLiteral("https://example.com/ä"));
    // The same link as UTF-8, with no mark to announce it, must be told apart from UTF-16.
    EXPECT_EQ(MimePasteboard::mozUrl(link.toUtf8()), QStringLiteral("https://example.com/ä"));
    // An empty first line means no link; the title must not be taken in its place.
    EXPECT_EQ(MimePasteboard::mozUrl(utf16(QStringLiteral("\nonly a title"), false)), std::nullopt);
    EXPECT_EQ(MimePasteboard::mozUrl(QByteArray()), std::nullopt);
}

TEST(MimePasteboard, MapsTypesOnRead)
{
    MemoryPasteboard pasteboard;
    // One URI list holds both a web page and a file: the file query must return just the file, the
    // link query just the page.
    pasteboard.offered = {{QStringLiteral("text/uri-list"), "https://example.com/page\r\nfile:///tmp/one\r\n"},
                          {QStringLiteral("application/rtf"), "{\\rtf1 x}"},
                          {QStringLiteral("text/plain"), "plain"}};
    EXPECT_EQ(pasteboard.fileURLsNow(), QList<QUrl>{QUrl(QStringLiteral("file:///tmp/one"))});
    EXPECT_EQ(pasteboard.stringNow(Pasteboard::urlType), QStringLiteral("https://example.com/page"));
    EXPECT_EQ(pasteboard.dataNow(Pasteboard::rtfType), QByteArray("{\\rtf1 x}"));
    EXPECT_EQ(pasteboard.stringNow(Pasteboard::stringType), QStringLiteral("plain"));
    EXPECT_EQ(pasteboard.dataNow(Pasteboard::pngType), std::nullopt);

    // A browser's link wins over a URI list; a list of files alone is no link.
    pasteboard.offered = {{QStringLiteral("text/x-moz-url"), utf16(QStringLiteral("https://a.example\nA"), false)},
                          {QStringLiteral("text/uri-list"), "https://b.example\r\n"}};
    EXPECT_EQ(pasteboard.stringNow(Pasteboard::urlType), QStringLiteral("https://a.example"));
    pasteboard.offered = {{QStringLiteral("text/uri-list"), "file:///tmp/one\r\n"}};
    EXPECT_EQ(pasteboard.stringNow(Pasteboard::urlType), std::nullopt);

    // Types not offered are never asked for.
    pasteboard.offered = {{QStringLiteral("image/png"), "png"}};
    // Forgets the reads logged by the checks above, so that the list shows the next two queries
    // alone.
    pasteboard.readTypes.clear();
    EXPECT_EQ(pasteboard.stringNow(Pasteboard::stringType), std::nullopt);
    EXPECT_TRUE(pasteboard.fileURLsNow().isEmpty());
    EXPECT_TRUE(pasteboard.readTypes.isEmpty());
}

TEST(MimePasteboard, WritesEachKindInTheDesktopsForms)
{
    // Two file items must merge into one entry per format. The URI list ends each line with CRLF,
    // while the other form starts with "copy", separates with LF and has no final newline.
    PasteboardItem first;
    first.fileURL = QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt"));
    PasteboardItem second;
    second.fileURL = QUrl::fromLocalFile(QStringLiteral("/tmp/c"));
    const auto files = MimePasteboard::representations({first, second});
    EXPECT_EQ(files,
              (std::vector<std::pair<QString, QByteArray>>{
                  {QStringLiteral("text/uri-list"), "file:///tmp/a%20b.txt\r\nfile:///tmp/c\r\n"},
                  {QStringLiteral("x-special/gnome-copied-files"), "copy\nfile:///tmp/a%20b.txt\nfile:///tmp/c"}}));

    PasteboardItem link;
    // The text keeps its surrounding spaces while the link has none, so neither may be derived
    // from the other. The browser form gets an empty title: 19 characters plus the newline, 40
    // bytes without a mark.
    link.strings = {{Pasteboard::stringType, QStringLiteral(" https://example.com ")},
                    {Pasteboard::urlType, QStringLiteral("https://example.com")}};
    EXPECT_EQ(MimePasteboard::representations({link}),
              (std::vector<std::pair<QString, QByteArray>>{
                  {QStringLiteral("text/plain"), " https://example.com "},
                  {QStringLiteral("text/x-moz-url"), utf16(QStringLiteral("https://example.com\n"), false)},
                  {QStringLiteral("text/uri-list"), "https://example.com\r\n"}}));

    PasteboardItem image;
    image.data = {{Pasteboard::pngType, "png"}, {Pasteboard::tiffType, "tiff"}};
    EXPECT_EQ(MimePasteboard::representations({image}),
              (std::vector<std::pair<QString, QByteArray>>{{QStringLiteral("image/png"), "png"},
                                                           {QStringLiteral("image/tiff"), "tiff"}}));

    // What is written reads back the same way.
    MemoryPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.writeObjects({link}));
    EXPECT_EQ(pasteboard.stringNow(Pasteboard::urlType), QStringLiteral("https://example.com"));
    EXPECT_EQ(pasteboard.stringNow(Pasteboard::stringType), QStringLiteral(" https://example.com "));
    // This second write must displace the link, leaving the two files as the clipboard's content.
    ASSERT_TRUE(pasteboard.writeObjects({first, second}));
    EXPECT_EQ(pasteboard.fileURLsNow(), (QList<QUrl>{*first.fileURL, *second.fileURL}));
}

} // namespace
} // namespace velmo
