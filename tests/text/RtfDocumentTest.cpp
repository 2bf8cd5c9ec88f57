// What the note editor writes comes back unchanged: sizes, weights, line spacing, the
// checklist glyphs; and text documents survive the trip through RTF.
#include "QtPrinters.h"

#include "text/RtfReader.h"
#include "text/RtfTextDocument.h"
#include "text/RtfWriter.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <ostream>

namespace velmo {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RtfDocument and not move into the unnamed one below. It prints the mark format as well as the
// runs, because two documents can differ in that alone.
void PrintTo(const RtfDocument& document, std::ostream* os)
{
    for (const RtfParagraph& p : document.paragraphs) {
        *os << "\n  ¶ spacing " << p.lineSpacing << " mark " << p.markFormat.pointSize << '/'
            << int(p.markFormat.weight) << ':';
        for (const RtfRun& run : p.runs)
            *os << " [" << run.format.pointSize << '/' << int(run.format.weight) << ' ' << run.text.toStdString()
                << ']';
    }
}

namespace {

// Sizes are in points. build() further down sets the same pairs through Qt, 20 with DemiBold and
// 15 with Normal or Bold, so a change here has to be made there too.
constexpr RtfCharacterFormat body{15, RtfWeight::regular};
constexpr RtfCharacterFormat bodyBold{15, RtfWeight::bold};
constexpr RtfCharacterFormat heading{20, RtfWeight::semibold};
constexpr RtfCharacterFormat headingBold{20, RtfWeight::bold};

// `mark` is the format of the paragraph's end. For a paragraph without runs it is the only place
// that holds a size and weight, which is how an empty heading line stays a heading. The default
// spacing of 4 is the one build() gives its spaced blocks.
RtfParagraph paragraph(std::vector<RtfRun> runs, RtfCharacterFormat mark = body, double spacing = 4)
{
    return RtfParagraph{std::move(runs), mark, spacing};
}

// `name` becomes part of the test's name, so it must be unique in the list and consist of letters,
// digits and underscores.
struct RoundTrip {
    const char* name;
    RtfDocument document;
};

class RtfRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RtfRoundTrip, ReadsBackWhatWasWritten)
{
    const QByteArray rtf = RtfWriter::write(GetParam().document);
    // The cast matters where char is signed: a byte such as 0xE9 would be negative there and pass
    // the comparison.
    for (const char c : rtf)
        ASSERT_TRUE(uchar(c) < 0x80) << "only ASCII is written";
    const std::optional<RtfDocument> read = RtfReader::read(rtf);
    ASSERT_TRUE(read.has_value()) << rtf.toStdString();
    // Compares whole documents, so run boundaries, mark formats and spacings have to survive along
    // with the text.
    EXPECT_EQ(*read, GetParam().document) << rtf.toStdString();
}

// The fractional values suit RTF's units: sizes are counted in half points, so 9.5 becomes 19, and
// spacing in twentieths of a point, so 2.5 becomes 50. The escapes case mixes RTF's own syntax
// characters, a tab, a line separator, a no-break space and an emoji beyond U+FFFF, which takes
// two UTF-16 units. In "otherSizes" the mark differs from both runs, so it cannot be taken from
// the last run.
INSTANTIATE_TEST_SUITE_P(
    Documents, RtfRoundTrip,
    ::testing::Values(
        RoundTrip{"empty", RtfDocument{{paragraph({})}}},
        RoundTrip{"headingThenBody", RtfDocument{{paragraph({{QStringLiteral("Groceries"), heading}}, heading),
                                                  paragraph({{QStringLiteral("Buy "), body},
                                                             {QStringLiteral("milk"), bodyBold},
                                                             {QStringLiteral(" today"), body}})}}},
        RoundTrip{"checklist", RtfDocument{{paragraph({{QString::fromUtf8("☐ open"), body}}),
                                            paragraph({{QString::fromUtf8("☑ done"), body}}),
                                            paragraph({{QString::fromUtf8("☐ "), body}})}}},
        RoundTrip{"boldHeadingAndEmptyHeadingLine",
                  RtfDocument{{paragraph({{QStringLiteral("Big"), headingBold}}, headingBold), paragraph({}, heading),
                               paragraph({}, body, 0)}}},
        RoundTrip{"lineSpacings", RtfDocument{{paragraph({{QStringLiteral("a"), body}}, body, 0),
                                               paragraph({{QStringLiteral("b"), body}}, body, 2.5),
                                               paragraph({{QStringLiteral("c"), body}}, body, 12)}}},
        RoundTrip{"charactersThatNeedEscapes",
                  RtfDocument{{paragraph({{QString::fromUtf8("{braces} \\back\\ a\tb\u2028c ü € 😀 \u00A0"), body}})}}},
        RoundTrip{"otherSizes", RtfDocument{{paragraph({{QStringLiteral("small"), {9.5, RtfWeight::regular}},
                                                        {QStringLiteral("large"), {48, RtfWeight::semibold}}},
                                                       {13, RtfWeight::regular})}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RtfWriter, FamilyNameCannotBreakTheFontTable)
{
    const RtfDocument document{{paragraph({{QStringLiteral("x"), heading}}, heading)}};
    // Each odd character means something inside a font table: the semicolon ends a name, the
    // braces open and close groups, and the backslash starts a control word.
    const QByteArray rtf = RtfWriter::write(document, QStringLiteral("Odd;{Family}\\"));
    // Comparing the optional directly also fails when the reader refuses the bytes, since an empty
    // optional equals no document.
    EXPECT_EQ(RtfReader::read(rtf), document) << rtf.toStdString();
}

TEST(RtfReader, WeightsFromOtherWritersFontNames)
{
    // A Mac writes its system font's weights as font names and bold as a trait.
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0\\fnil\\fcharset0 .SFNS-Regular;"
                           "\\f1\\fnil\\fcharset0 .SFNS-Semibold;\\f2\\fnil\\fcharset0 HelveticaNeue-Bold;}\n"
                           "\\pard\\f1\\fs40 Title\\\n"
                           "\\pard\\slleading80\\f0\\fs30 plain \\b strong\\b0  \\f2 named}";
    const std::optional<RtfDocument> read = RtfReader::read(rtf);
    ASSERT_TRUE(read.has_value());
    // \fs40 is 20 points and \slleading80 is 80 twentieths, so 4 points; the first paragraph
    // states no leading and gets 0. Of the two spaces after \b0 the first only ends the control
    // word, and the second is text in the regular font, hence the run holding a single space. The
    // last mark is bold because \f2 is still in force where the document ends.
    const RtfDocument expected{
        {paragraph({{QStringLiteral("Title"), heading}}, heading, 0), paragraph({{QStringLiteral("plain "), body},
                                                                                 {QStringLiteral("strong"), bodyBold},
                                                                                 {QStringLiteral(" "), body},
                                                                                 {QStringLiteral("named"), bodyBold}},
                                                                                bodyBold, 4)}};
    EXPECT_EQ(*read, expected);
}

TEST(RtfReader, UnstatedSizeIsRtfsDefault)
{
    // \plain resets the character format, so `c` falls back to 12 points just like `a`, which
    // comes before any size is stated. \fs30 puts `b` at 15 points in between.
    const std::optional<RtfDocument> read = RtfReader::read("{\\rtf1 a\\plain\\fs30 b\\plain c}");
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->paragraphs.size(), 1u);
    const std::vector<RtfRun> expected{{QStringLiteral("a"), {12, RtfWeight::regular}},
                                       {QStringLiteral("b"), body},
                                       {QStringLiteral("c"), {12, RtfWeight::regular}}};
    EXPECT_EQ(read->paragraphs[0].runs, expected);
}

// A text document as the note editor builds it: blocks with line heights and runs of
// sizes and weights.
void build(QTextDocument& document)
{
    QTextCursor cursor(&document);
    QTextBlockFormat spaced;
    // LineDistanceHeight adds 4 to the distance between lines; the other height types would read
    // the number as a percentage or as a height of the line itself.
    spaced.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
    QTextCharFormat h;
    h.setFontPointSize(20);
    h.setFontWeight(QFont::DemiBold);
    QTextCharFormat b;
    b.setFontPointSize(15);
    b.setFontWeight(QFont::Normal);
    QTextCharFormat strong = b;
    strong.setFontWeight(QFont::Bold);
    // A new document already has one block, which is formatted in place; insertBlock here would
    // leave an empty paragraph ahead of the heading.
    cursor.setBlockFormat(spaced);
    // The block's character format is what comes back as the paragraph's mark. insertBlock takes
    // it as its second argument for the later blocks, but the first has to be given it separately.
    cursor.setBlockCharFormat(h);
    cursor.insertText(QStringLiteral("Heading"), h);
    cursor.insertBlock(spaced, b);
    cursor.insertText(QString::fromUtf8("☐ buy "), b);
    cursor.insertText(QStringLiteral("bread"), strong);
    // A line separator breaks the line without starting a new block, so this text stays in the
    // same paragraph as the bread.
    cursor.insertText(QString(QChar::LineSeparator) + QStringLiteral("soft"), b);
    // A default block format states no line height, which is the spacing of 0 expected for this
    // paragraph.
    cursor.insertBlock(QTextBlockFormat(), b);
    cursor.insertText(QString::fromUtf8("☑ done"), b);
    cursor.insertBlock(spaced, h); // an empty heading line to type into
}

TEST(RtfTextDocument, ReadsWhatTheEditorBuilds)
{
    QTextDocument document;
    build(document);
    const RtfDocument expected{{paragraph({{QStringLiteral("Heading"), heading}}, heading),
                                paragraph({{QString::fromUtf8("☐ buy "), body},
                                           {QStringLiteral("bread"), bodyBold},
                                           {QString(QChar::LineSeparator) + QStringLiteral("soft"), body}}),
                                paragraph({{QString::fromUtf8("☑ done"), body}}, body, 0), paragraph({}, heading)}};
    EXPECT_EQ(RtfTextDocument::read(document), expected);
    // Qt's toPlainText turns the line separator into a newline, so plainText() has to do the same
    // for the two to agree.
    EXPECT_EQ(expected.plainText(), document.toPlainText());
}

TEST(RtfTextDocument, SurvivesTheTripThroughRtf)
{
    QTextDocument original;
    build(original);
    const std::optional<RtfDocument> read = RtfReader::read(RtfWriter::write(RtfTextDocument::read(original)));
    ASSERT_TRUE(read.has_value());
    QTextDocument restored;
    RtfTextDocument::fill(restored, *read);
    // Both sides pass through RtfTextDocument::read, so anything it overlooked would compare
    // equal. The checks on Qt's own formats below do not depend on it.
    EXPECT_EQ(RtfTextDocument::read(restored), RtfTextDocument::read(original));
    EXPECT_EQ(restored.toPlainText(), original.toPlainText());
    // The block's own line height and the run's font are what a text view draws with.
    const QTextBlock first = restored.begin();
    EXPECT_EQ(first.blockFormat().lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
    EXPECT_EQ(first.blockFormat().lineHeight(), 4);
    EXPECT_EQ(first.begin().fragment().charFormat().fontWeight(), int(QFont::DemiBold));
}

TEST(RtfTextDocument, UnstatedFormatsComeFromTheDefaultFont)
{
    QTextDocument document;
    QFont font = document.defaultFont();
    font.setPointSizeF(15);
    // The only place that states a size here: setPlainText gives the text no size of its own. At
    // 15 the expected runs match `body`, which tells this fallback apart from the 12 points of
    // RTF's own default.
    document.setDefaultFont(font);
    document.setPlainText(QStringLiteral("one\ntwo"));
    const RtfDocument expected{
        {paragraph({{QStringLiteral("one"), body}}, body, 0), paragraph({{QStringLiteral("two"), body}}, body, 0)}};
    EXPECT_EQ(RtfTextDocument::read(document), expected);
}

} // namespace
} // namespace velmo
