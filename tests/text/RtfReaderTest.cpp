// Reading RTF from other writers: the text that comes out, what is dropped, and the bounds.
#include "QtPrinters.h"

#include "text/RtfReader.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

// `rtf` is built from C strings, which end at the first zero byte, so a case cannot contain one
// without giving its length explicitly.
struct PlainCase {
    const char* name;
    QByteArray rtf;
    QString text;
};

class RtfPlainText : public ::testing::TestWithParam<PlainCase> {};

// Bytes are decoded by code page: \'e9 is é in Windows-1252, while \mac reads \'8e as é. Under a
// font with \fcharset128 the bytes 82 and a0 form a single あ, so neighbouring bytes have to be
// decoded together and not one at a time.
TEST_P(RtfPlainText, ExtractsTheVisibleText)
{
    const std::optional<QString> text = RtfReader::plainText(GetParam().rtf);
    // Stops the test here on a refusal, since reading the value of an empty optional below would
    // be undefined.
    ASSERT_TRUE(text.has_value());
    // Paragraphs are separated by newlines and \par ends one, so a document that closes with \par
    // keeps a trailing newline: "a\par b\par" gives "a\nb\n".
    EXPECT_EQ(*text, GetParam().text);
}

// A copy from a word processor: tables of fonts, colours, styles and document information
// around the text, a field with its instruction, a picture and a bookmark.
const QByteArray wordProcessorCopy = R"({\rtf1\ansi\ansicpg1252\deff0\deflang1033
{\fonttbl{\f0\froman\fcharset0 Times New Roman;}{\f1\fswiss\fcharset0 Arial{\*\falt Helvetica};}}
{\colortbl ;\red255\green0\blue0;}
{\stylesheet{\s0 Normal;}{\s1\b Heading 1;}}
{\info{\title Quarterly}{\author Someone}{\creatim\yr2024}}
{\*\generator Writer 7;}
{\*\themedata 504b030414000600}
\pard\plain\s1\b\f1\fs32 Plan\par
\pard\plain\f0\fs24 See {\field{\*\fldinst HYPERLINK "https://example.com/a"}{\fldrslt {\cf1 the site}}} now.{\*\bkmkstart mark}{\*\bkmkend mark}\par
{\pict\pngblip\picw10\pich10 89504e470d0a1a0a}Done.}
)";

// What a Mac's text system writes for a short note.
const QByteArray cocoaCopy = "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2761\n"
                             "\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
                             "{\\colortbl;\\red255\\green255\\blue255;}\n"
                             "{\\*\\expandedcolortbl;;}\n"
                             "\\pard\\tx560\\pardirnatural\\partightenfactor0\n\n"
                             "\\f0\\fs24 \\cf0 First line\\\n"
                             "\\uc0\\u9744  open item\\\n"
                             "\\u9745  done item}";

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfPlainText,
    ::testing::Values(
        PlainCase{"simple", "{\\rtf1\\ansi Hello World}", QStringLiteral("Hello World")},
        PlainCase{"paragraphs", "{\\rtf1 a\\par b\\par}", QStringLiteral("a\nb\n")},
        PlainCase{"backslashNewlineIsAParagraph", "{\\rtf1 a\\\nb}", QStringLiteral("a\nb")},
        PlainCase{"sourceLineBreaksAreNotText", "{\\rtf1 a\r\nb\nc}", QStringLiteral("abc")},
        PlainCase{"lineBreakInsideAParagraph", "{\\rtf1 a\\line b}", QStringLiteral("a\nb")},
        PlainCase{"tabsAndEscapes", "{\\rtf1 a\\tab b \\{c\\} d\\\\e}", QStringLiteral("a\tb {c} d\\e")},
        PlainCase{"spaceAfterAWordIsItsDelimiter", "{\\rtf1\\b bold\\b0  plain}", QStringLiteral("bold plain")},
        PlainCase{"negativeParameterAndDelimiter", "{\\rtf1\\li-360 x}", QStringLiteral("x")},
        PlainCase{"specialCharacters", "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote a\\~b}",
                  QString::fromUtf8("—–•‘’“”a\u00A0b")},
        PlainCase{"optionalHyphenIsDropped", "{\\rtf1 co\\-operate}", QStringLiteral("cooperate")},
        PlainCase{"unicodeWithOneStandIn", "{\\rtf1 caf\\u233?}", QString::fromUtf8("café")},
        PlainCase{"unicodeStandInAsHexByte", "{\\rtf1 caf\\u233\\'e9 ok}", QString::fromUtf8("café ok")},
        PlainCase{"unicodeWithoutStandIn", "{\\rtf1\\uc0 \\u9744  open}", QString::fromUtf8("☐ open")},
        PlainCase{"unicodeWithTwoStandIns", "{\\rtf1\\uc2 \\u12354\\'82\\'a0!}", QString::fromUtf8("あ!")},
        PlainCase{"standInCountEndsWithItsGroup", "{\\rtf1{\\uc2 x}\\u233?y}", QString::fromUtf8("xéy")},
        PlainCase{"negativeUnicode", "{\\rtf1\\uc0 \\u-4064 }", QString(QChar(char16_t(0xF020)))},
        PlainCase{"surrogatePair", "{\\rtf1\\uc0 \\u-10179 \\u-8704 }", QString::fromUtf8("😀")},
        PlainCase{"loneSurrogateIsReplaced", "{\\rtf1\\uc0 a\\u-10179 b}", QString::fromUtf8("a\uFFFDb")},
        PlainCase{"windows1252Bytes", "{\\rtf1\\ansi caf\\'e9 \\'80 5}", QString::fromUtf8("café € 5")},
        PlainCase{"rawEightBitBytes", "{\\rtf1\\ansi caf\xe9}", QString::fromUtf8("café")},
        PlainCase{"documentCodePage", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", QString::fromUtf8("При")},
        PlainCase{"fontCharset", "{\\rtf1{\\fonttbl{\\f1\\fcharset128 MS Mincho;}}\\f1 \\'82\\'a0}",
                  QString::fromUtf8("あ")},
        PlainCase{"macCodePage", "{\\rtf1\\mac \\'8e}", QString::fromUtf8("é")},
        PlainCase{"hiddenText", "{\\rtf1 shown{\\v hidden}\\v0  again}", QStringLiteral("shown again")},
        PlainCase{"ignorableDestination", "{\\rtf1 a{\\*\\unknownthing b}c}", QStringLiteral("ac")},
        PlainCase{"unknownWordsAreIgnored", "{\\rtf1\\madeupword12 a}", QStringLiteral("a")},
        PlainCase{"binaryDataMayHoldBraces", "{\\rtf1 a{\\*\\blob\\bin4 }{\\x}b}", QStringLiteral("ab")},
        PlainCase{"binaryDataInText", "{\\rtf1 a\\bin3 {}\\b}", QStringLiteral("ab")},
        PlainCase{"binaryLongerThanTheData", "{\\rtf1 a\\bin99999 xyz}", QStringLiteral("a")},
        PlainCase{"tableCells", "{\\rtf1 a\\cell b\\cell\\row c}", QStringLiteral("a\tb\t\nc")},
        PlainCase{"unbalancedEndsTheText", "{\\rtf1 abc{\\b def", QStringLiteral("abcdef")},
        PlainCase{"textAfterTheDocumentIsIgnored", "{\\rtf1 a}b{c}", QStringLiteral("a")},
        PlainCase{"leadingWhitespace", "\r\n {\\rtf1 a}", QStringLiteral("a")},
        PlainCase{"badHexIsDropped", "{\\rtf1 a\\'zzb}", QStringLiteral("azzb")},
        PlainCase{"wordProcessor", wordProcessorCopy, QStringLiteral("Plan\nSee the site now.\nDone.")},
        PlainCase{"cocoa", cocoaCopy, QString::fromUtf8("First line\n☐ open item\n☑ done item")}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal is an empty optional, not an empty string. The samples are no bytes at all, text
// without a group, two groups that open with another control word, and the right word without its
// opening brace. Whitespace ahead of the brace is accepted, as the leadingWhitespace case shows.
TEST(RtfReader, RefusesWhatIsNotRtf)
{
    for (const QByteArray& bytes : {QByteArray(), QByteArray("plain text"), QByteArray("{\\rtx1 a}"),
                                    QByteArray("{\\urtf1 a}"), QByteArray("\\rtf1 a}")})
        EXPECT_FALSE(RtfReader::plainText(bytes).has_value()) << bytes.toStdString();
}

TEST(RtfReader, SizeBoundIsInclusive)
{
    QByteArray rtf = "{\\rtf1 ";
    // The opening is 7 bytes long, so 100 - 7 - 1 = 92 letters leave room for the closing brace
    // and make exactly 100 bytes.
    rtf += QByteArray(100 - rtf.size() - 1, 'a');
    rtf += '}';
    ASSERT_EQ(rtf.size(), 100);
    RtfReadLimits limits;
    limits.maximumBytes = 100;
    EXPECT_TRUE(RtfReader::read(rtf, limits).has_value());
    // One byte over the limit refuses the whole document; it is not cut to fit.
    limits.maximumBytes = 99;
    EXPECT_FALSE(RtfReader::read(rtf, limits).has_value());
}

TEST(RtfReader, GroupDepthBoundIsInclusive)
{
    // The brace in front of \rtf1 is the first level, so depth - 1 more follow: nested(3) is
    // "{\rtf1 {{x}}}". At a limit of 40 the fortieth level is still read and the forty-first
    // refuses the document.
    const auto nested = [](int depth) {
        return "{\\rtf1 " + QByteArray(depth - 1, '{') + "x" + QByteArray(depth, '}');
    };
    RtfReadLimits limits;
    limits.maximumGroupDepth = 40;
    EXPECT_EQ(RtfReader::plainText(nested(40), limits), QStringLiteral("x"));
    EXPECT_FALSE(RtfReader::plainText(nested(41), limits).has_value());
    // The default bound refuses a document that nests without end.
    EXPECT_FALSE(RtfReader::plainText(nested(100'000)).has_value());
}

TEST(RtfReader, DeepNestingNeedsNoRecursion)
{
    // Far deeper than any call stack would take, read within a limit that allows it.
    const int depth = 2'000'000;
    // Comes to 4,000,010 bytes. Only the depth limit is raised below, so the default size limit
    // has to admit that much for this test to pass.
    const QByteArray rtf = "{\\rtf1 " + QByteArray(depth - 1, '{') + "deep" + QByteArray(depth, '}');
    RtfReadLimits limits;
    limits.maximumGroupDepth = depth;
    // The reader has to keep its group state on the heap; a function call per brace would overflow
    // the stack and crash the test run instead of failing a comparison.
    EXPECT_EQ(RtfReader::plainText(rtf, limits), QStringLiteral("deep"));
}

TEST(RtfReader, HugeParametersAreClamped)
{
    // A size beyond reason, a code beyond Unicode (replaced, its stand-in skipped) and a
    // stand-in count beyond reason (clamped: it swallows what is left of the group).
    EXPECT_EQ(RtfReader::plainText("{\\rtf1\\fs99999999999999999999 a\\u99999999999 ?b\\uc99999999999 \\u65 xyz}"),
              QString::fromUtf8("a\uFFFDbA"));
}

} // namespace
} // namespace velmo
