/*
 * Turns RTF bytes into paragraphs of sized and weighted runs in one forward pass. Parser::read
 * sends braces to the group stack, backslashes to the control word and symbol handlers, and the
 * rest to plainBytes; text for the document ends in appendText. Escaped bytes wait in
 * m_pendingBytes until flushBytes decodes them under the current state, so a handler must flush
 * before it changes formatting, group or paragraph. The font table fills m_fonts, which later
 * decides a run's weight and code page. Input that is too large, too deeply nested or lacks the
 * RTF opening gives no document.
 */
#include "RtfReader.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace velmo {

namespace {

// RTF's own limits on a control word: 32 letters and a parameter of at most 10 digits.
constexpr int maximumWordLength = 32;
// Ten digits reach 9999999999 at most, which a qint64 holds with room to spare before the clamp to
// int.
constexpr int maximumParameterDigits = 10;
// A font table is a few entries; a hostile one is cut short.
constexpr int maximumFonts = 4096;
constexpr int maximumFontNameLength = 256;
constexpr int defaultCodepage = 1252;

// Where a group's characters go: into the paragraph, nowhere, or into a font's name. Nested groups
// inherit it with the copied state.
enum class Destination : quint8 { text, skip, fontTable };

// Formatting is scoped to groups: each '{' starts with a copy of the enclosing state.
struct GroupState {
    Destination destination = Destination::text;
    bool bold = false;
    bool hidden = false;
    int unicodeFallback = 1; // \ucN: characters that stand in for each \uN
    int font = -1; // -1: the default font
    // Twice the point size, so 24 is 12 points.
    int halfPoints = 24;
    // Twentieths of a point, so 20 is one point.
    int lineSpacingTwips = 0;
};

// Made as soon as the table names a font number, before its name is known; the weight stays
// regular until commitFontName reads one from the name.
struct FontEntry {
    QString name;
    int codepage = 0; // 0: the document's
    RtfWeight weight = RtfWeight::regular;
};

enum class Word {
    unknown,
    skipDestination,
    fontTable,
    font,
    fontCharset,
    fontCodepage,
    defaultFont,
    ansi,
    mac,
    pc,
    pca,
    ansiCodepage,
    paragraph,
    line,
    tab,
    cell,
    unicode,
    unicodeFallback,
    paragraphDefaults,
    lineLeading,
    plain,
    fontSize,
    bold,
    hidden,
    binary,
    character, // a word that stands for one character
};

// `character` has a meaning for Word::character alone; the other words leave it 0.
struct WordInfo {
    Word word;
    char16_t character = 0;
};

// Built on the first call and shared by all parsers. The keys are views of string literals, which
// live as long as the program; a key made from a temporary string would dangle. Lookup is
// case-sensitive.
const std::unordered_map<std::string_view, WordInfo>& words()
{
    static const std::unordered_map<std::string_view, WordInfo> table = [] {
        std::unordered_map<std::string_view, WordInfo> t;
        // Destinations whose content is not text of the document.
        for (std::string_view name : {"colortbl",
                                      "expandedcolortbl",
                                      "stylesheet",
                                      "info",
                                      "pict",
                                      "object",
                                      "objdata",
                                      "fldinst",
                                      "header",
                                      "headerl",
                                      "headerr",
                                      "headerf",
                                      "footer",
                                      "footerl",
                                      "footerr",
                                      "footerf",
                                      "footnote",
                                      "ftnsep",
                                      "ftnsepc",
                                      "ftncn",
                                      "aftnsep",
                                      "aftnsepc",
                                      "aftncn",
                                      "annotation",
                                      "atnid",
                                      "atnauthor",
                                      "atndate",
                                      "atnref",
                                      "atnicn",
                                      "bkmkstart",
                                      "bkmkend",
                                      "xe",
                                      "tc",
                                      "txe",
                                      "rxe",
                                      "themedata",
                                      "colorschememapping",
                                      "latentstyles",
                                      "datastore",
                                      "xmlnstbl",
                                      "generator",
                                      "listtable",
                                      "listoverridetable",
                                      "rsidtbl",
                                      "revtbl",
                                      "filetbl",
                                      "pgdsctbl",
                                      "mmathPr",
                                      "protusertbl",
                                      "userprops",
                                      "docvar",
                                      "nonshppict",
                                      "shpinst",
                                      "do",
                                      "template",
                                      "pntxta",
                                      "pntxtb",
                                      "fchars",
                                      "lchars",
                                      "keycode",
                                      "private",
                                      "panose",
                                      "falt",
                                      "wgrffmtfilter",
                                      "passwordhash",
                                      "author",
                                      "operator",
                                      "title",
                                      "subject",
                                      "comment",
                                      "doccomm",
                                      "company",
                                      "category",
                                      "keywords",
                                      "hlinkbase",
                                      "blipuid",
                                      "mhtmltag"})
            t.emplace(name, WordInfo{Word::skipDestination});
        t.emplace("fonttbl", WordInfo{Word::fontTable});
        t.emplace("f", WordInfo{Word::font});
        t.emplace("fcharset", WordInfo{Word::fontCharset});
        t.emplace("cpg", WordInfo{Word::fontCodepage});
        t.emplace("deff", WordInfo{Word::defaultFont});
        t.emplace("ansi", WordInfo{Word::ansi});
        t.emplace("mac", WordInfo{Word::mac});
        t.emplace("pc", WordInfo{Word::pc});
        t.emplace("pca", WordInfo{Word::pca});
        t.emplace("ansicpg", WordInfo{Word::ansiCodepage});
        // Rows end a paragraph and cells become tabs, so `a\cell b\cell\row` reads as a, tab, b,
        // tab and a paragraph end.
        for (std::string_view name : {"par", "sect", "page", "row", "nestrow"})
            t.emplace(name, WordInfo{Word::paragraph});
        t.emplace("line", WordInfo{Word::line});
        t.emplace("tab", WordInfo{Word::tab});
        t.emplace("cell", WordInfo{Word::cell});
        t.emplace("nestcell", WordInfo{Word::cell});
        t.emplace("u", WordInfo{Word::unicode});
        t.emplace("uc", WordInfo{Word::unicodeFallback});
        t.emplace("pard", WordInfo{Word::paragraphDefaults});
        t.emplace("slleading", WordInfo{Word::lineLeading});
        t.emplace("plain", WordInfo{Word::plain});
        t.emplace("fs", WordInfo{Word::fontSize});
        t.emplace("b", WordInfo{Word::bold});
        t.emplace("v", WordInfo{Word::hidden});
        t.emplace("bin", WordInfo{Word::binary});
        const std::pair<std::string_view, char16_t> characters[] = {
            {"emdash", u'\u2014'},  {"endash", u'\u2013'},    {"bullet", u'\u2022'},    {"lquote", u'\u2018'},
            {"rquote", u'\u2019'},  {"ldblquote", u'\u201C'}, {"rdblquote", u'\u201D'}, {"emspace", u'\u2003'},
            {"enspace", u'\u2002'}, {"qmspace", u'\u2005'},   {"zwj", u'\u200D'},       {"zwnj", u'\u200C'},
            {"zwbo", u'\u200B'},    {"ltrmark", u'\u200E'},   {"rtlmark", u'\u200F'},
        };
        for (const auto& [name, character] : characters)
            t.emplace(name, WordInfo{Word::character, character});
        return t;
    }();
    return table;
}

// The code page a font's character set stands for; 0 for the document's own.
int codepageForCharset(int charset)
{
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    // currentCodepage takes 0 as "no page of its own" and goes on to the document's.
    default: return 0;
    }
}

// Gives some name for any number: 1251 becomes "windows-1251", and an unlisted page falls back to
// windows-1252. The name may still be one Qt cannot decode, which decoder() checks.
QByteArray encodingName(int codepage)
{
    switch (codepage) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 852: return "IBM852";
    case 866: return "IBM866";
    case 874: return "windows-874";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 10000: return "macintosh";
    case 65001: return "UTF-8";
    default:
        if (codepage >= 1250 && codepage <= 1258)
            return "windows-" + QByteArray::number(codepage);
        return "windows-1252";
    }
}

RtfWeight weightForFontName(const QString& name)
{
    QString folded = name.toLower();
    folded.remove(QLatin1Char(' '));
    folded.remove(QLatin1Char('-'));
    // Tested before "bold", which "semibold" contains. With spaces, hyphens and case folded away,
    // "Semi-Bold", "Semi Bold" and "SemiBold" all match.
    if (folded.contains(QLatin1String("semibold")) || folded.contains(QLatin1String("demibold")))
        return RtfWeight::semibold;
    if (folded.contains(QLatin1String("bold")) || folded.contains(QLatin1String("heavy"))
        || folded.contains(QLatin1String("black")))
        return RtfWeight::bold;
    return RtfWeight::regular;
}

// Replaces halves of surrogate pairs that stand alone, which \u words can produce.
void repairSurrogates(QString& text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        // A proper pair is stepped over whole: D83D DE00 stays, while D83D followed by "a" becomes
        // U+FFFD and "a". Replacing keeps the length, so `size` holds throughout.
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            text[i] = QChar(QChar::ReplacementCharacter);
    }
}

// Good for one read(): the position is not rewound and the document is moved out at the end. It
// only views the input, so the bytes must outlive it.
class Parser {
public:
    Parser(QByteArrayView input, const RtfReadLimits& limits) : m_input(input), m_limits(limits) {}

    std::optional<RtfDocument> read();

private:
    // The stack is never empty while reading: read() puts an outer state at the bottom, and
    // endGroup does not pop that one.
    GroupState& state() { return m_stack.back(); }
    bool beginGroup();
    void endGroup();
    void controlSequence();
    void controlWord(std::string_view name, bool hasParameter, qint64 parameter);
    void fontTableWord(Word word, qint64 parameter);
    void controlSymbol(char symbol);
    void hexByte(uchar byte);
    void plainBytes(qsizetype start, qsizetype end);
    void literal(char16_t character);
    void appendText(QStringView text);
    void appendCharacter(char16_t character) { appendText(QStringView(&character, 1)); }
    void fontNameCharacter(QChar character);
    void commitFontName();
    void paragraphBreak();
    void flushBytes();
    int currentCodepage() const;
    RtfCharacterFormat currentFormat() const;
    QStringDecoder* decoder(int codepage);
    // A character that follows \uN as its stand-in for older readers is passed over.
    bool consumeFallback()
    {
        if (m_fallbackLeft <= 0)
            return false;
        --m_fallbackLeft;
        return true;
    }

    QByteArrayView m_input;
    RtfReadLimits m_limits;
    qsizetype m_pos = 0;
    // Set when the document's group closes. That group's state is popped by then, so currentFormat
    // turns to m_endState.
    bool m_done = false;
    std::vector<GroupState> m_stack;
    int m_fallbackLeft = 0;
    int m_documentCodepage = defaultCodepage;
    int m_defaultFont = -1;
    QHash<int, FontEntry> m_fonts;
    // The number of the font being described, or -1 before the table's first \f.
    int m_fontEntry = -1;
    QString m_fontName;
    // Bytes in one code page, held back because a single character may be spread over several
    // escapes.
    QByteArray m_pendingBytes;
    int m_pendingCodepage = 0;
    // Keeps a null for a page Qt has no decoder for, so the failure is not tried again.
    std::map<int, std::unique_ptr<QStringDecoder>> m_decoders;
    RtfDocument m_document;
    RtfParagraph m_paragraph;
    GroupState m_endState;
};

std::optional<RtfDocument> Parser::read()
{
    if (m_input.size() > m_limits.maximumBytes)
        return std::nullopt;
    if (m_input.startsWith("\xEF\xBB\xBF"))
        m_pos = 3;
    while (m_pos < m_input.size()
           && (m_input[m_pos] == ' ' || m_input[m_pos] == '\t' || m_input[m_pos] == '\r' || m_input[m_pos] == '\n'))
        ++m_pos;
    // Only checked, not consumed: the loop below reads the brace and the \rtf word like any
    // others, and as an unknown word \rtf changes nothing.
    if (!m_input.sliced(m_pos).startsWith("{\\rtf"))
        return std::nullopt;

    m_stack.reserve(16);
    m_stack.emplace_back(); // the state outside the document's group
    const qsizetype size = m_input.size();
    while (m_pos < size && !m_done) {
        const char c = m_input[m_pos];
        switch (c) {
        case '{':
            ++m_pos;
            if (!beginGroup())
                return std::nullopt;
            break;
        case '}':
            ++m_pos;
            endGroup();
            break;
        case '\\':
            ++m_pos;
            controlSequence();
            break;
        case '\r':
        case '\n': ++m_pos; break;
        default: {
            const qsizetype start = m_pos;
            // Printable ASCII is gathered into one stretch. A control or 8-bit byte stops the scan
            // at once, so the step below moves past it, without which the loop would never
            // advance, and plainBytes receives it alone.
            while (m_pos < size) {
                const uchar b = uchar(m_input[m_pos]);
                if (b == '\\' || b == '{' || b == '}' || b < 0x20 || b >= 0x80)
                    break;
                ++m_pos;
            }
            if (m_pos == start)
                ++m_pos;
            plainBytes(start, m_pos);
        }
        }
    }
    if (!m_done)
        m_endState = m_stack.back(); // unbalanced: the text so far counts

    // endGroup has already flushed a document that closed properly; this catches bytes at the end
    // of one that did not.
    flushBytes();
    m_paragraph.markFormat = currentFormat();
    m_paragraph.lineSpacing = m_endState.lineSpacingTwips / 20.0;
    // Added even when empty, so there is at least one paragraph: `a\par` at the end gives "a" and
    // an empty one.
    m_document.paragraphs.push_back(std::move(m_paragraph));
    for (RtfParagraph& paragraph : m_document.paragraphs)
        for (RtfRun& run : paragraph.runs)
            repairSurrogates(run.text);
    return std::move(m_document);
}

bool Parser::beginGroup()
{
    flushBytes();
    m_fallbackLeft = 0;
    // The bottom state is not a group, hence the minus one. With a limit of 2 the third nested '{'
    // fails, and with it the whole read.
    if (int(m_stack.size()) - 1 >= m_limits.maximumGroupDepth)
        return false;
    // push_back accepts an element of its own vector even when it has to reallocate.
    m_stack.push_back(m_stack.back());
    return true;
}

void Parser::endGroup()
{
    // Before the pop, so that waiting bytes still take the closing group's format and code page.
    flushBytes();
    m_fallbackLeft = 0;
    // Covers a font whose name ends with its group instead of a ';'. A skipped group inside the
    // entry does not come here, so the name goes on after it.
    if (state().destination == Destination::fontTable)
        commitFontName();
    if (m_stack.size() <= 1)
        return; // a stray '}' before the document's group: nothing to close
    if (m_stack.size() == 2) {
        // The document's group closes: whatever follows is not part of it.
        m_endState = m_stack.back();
        m_stack.pop_back();
        m_done = true;
        return;
    }
    m_stack.pop_back();
}

void Parser::controlSequence()
{
    const qsizetype size = m_input.size();
    // A backslash as the last byte is dropped.
    if (m_pos >= size)
        return;
    const char first = m_input[m_pos];
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (isLetter(first)) {
        const qsizetype start = m_pos;
        while (m_pos < size && isLetter(m_input[m_pos]))
            ++m_pos;
        // Letters past the 32nd are consumed with the word but left out of the name, so they do
        // not turn up as text.
        const std::string_view name(m_input.data() + start,
                                    size_t(std::min<qsizetype>(m_pos - start, maximumWordLength)));
        bool negative = false;
        bool hasParameter = false;
        qint64 parameter = 0;
        // A minus belongs to the word only when a digit follows: `\b-x` is the word b and then the
        // text "-x".
        if (m_pos + 1 < size && m_input[m_pos] == '-' && isDigit(m_input[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < size && isDigit(m_input[m_pos])) {
            // Further digits are passed over, not added: 12345678901 reads as 1234567890.
            if (digits++ < maximumParameterDigits)
                parameter = parameter * 10 + (m_input[m_pos] - '0');
            hasParameter = true;
            ++m_pos;
        }
        // After this the casts to int in the word handlers lose nothing: 9999999999 becomes
        // 2147483647.
        parameter = std::clamp<qint64>(negative ? -parameter : parameter, INT_MIN, INT_MAX);
        // One space ends the word and is part of it; a second one is text.
        if (m_pos < size && m_input[m_pos] == ' ')
            ++m_pos;
        controlWord(name, hasParameter, parameter);
        return;
    }
    if (first == '\'') {
        ++m_pos;
        const auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        // -1 stands for a digit that is wrong or beyond the end of the input.
        const int high = m_pos < size ? hex(m_input[m_pos]) : -1;
        const int low = m_pos + 1 < size ? hex(m_input[m_pos + 1]) : -1;
        if (high < 0 || low < 0)
            return; // not a byte: dropped, and the characters after it read as text
        m_pos += 2;
        // `\'e9` gives 14 * 16 + 9 = 233.
        hexByte(uchar(high * 16 + low));
        return;
    }
    ++m_pos;
    controlSymbol(first);
}

void Parser::controlWord(std::string_view name, bool hasParameter, qint64 parameter)
{
    const auto found = words().find(name);
    const WordInfo info = found == words().end() ? WordInfo{Word::unknown} : found->second;
    if (info.word == Word::binary) {
        // Raw bytes follow, in any destination; never read as text.
        flushBytes();
        // `\bin4` passes four bytes after its delimiter, and no more than the input still has; a
        // missing or negative count passes none.
        const qint64 count = hasParameter ? std::max<qint64>(parameter, 0) : 0;
        m_pos += std::min<qint64>(count, m_input.size() - m_pos);
        consumeFallback();
        return;
    }
    // Bytes waiting for their code page take the formatting in force before this word.
    flushBytes();
    if (consumeFallback())
        return;
    // Stays valid to the end of the method, as no case below pushes or pops a group.
    GroupState& s = state();
    if (s.destination == Destination::skip)
        return;
    // Checked ahead of the font table, so that a word such as \panose inside an entry skips its
    // own group only; the table goes on when that group closes.
    if (info.word == Word::skipDestination) {
        flushBytes();
        s.destination = Destination::skip;
        return;
    }
    if (info.word == Word::fontTable) {
        flushBytes();
        s.destination = Destination::fontTable;
        m_fontEntry = -1;
        m_fontName.clear();
        return;
    }
    if (s.destination == Destination::fontTable) {
        fontTableWord(info.word, parameter);
        return;
    }

    const int value = int(parameter);
    switch (info.word) {
    case Word::paragraph: paragraphBreak(); break;
    case Word::line: appendCharacter(QChar::LineSeparator); break;
    case Word::tab:
    case Word::cell: appendCharacter(u'\t'); break;
    case Word::character: appendCharacter(info.character); break;
    case Word::unicode: {
        // Units above 32767 are commonly written as negative 16-bit numbers: -3913 becomes 61623,
        // or U+F0B7.
        const int unit = value < 0 ? value + 65536 : value;
        // Control units other than tab are dropped, and a number above 0xFFFF becomes the
        // replacement character, as one char16_t cannot hold it.
        if (unit == '\t' || unit >= 0x20)
            appendCharacter(unit <= 0xFFFF ? char16_t(unit) : char16_t(QChar::ReplacementCharacter));
        m_fallbackLeft = s.unicodeFallback;
        break;
    }
    case Word::unicodeFallback: s.unicodeFallback = std::clamp(value, 0, 255); break;
    // Line spacing is the one paragraph property kept, so nothing else needs a reset.
    case Word::paragraphDefaults: s.lineSpacingTwips = 0; break;
    // Capped at 20000 twips, which is 1000 points; a negative value counts as none.
    case Word::lineLeading: s.lineSpacingTwips = std::clamp(value, 0, 20 * 1000); break;
    case Word::plain:
        s.font = m_defaultFont;
        s.halfPoints = 24;
        s.bold = false;
        s.hidden = false;
        break;
    case Word::font: s.font = value; break;
    case Word::defaultFont: m_defaultFont = value; break;
    // In half points, capped at 3276, or 1638 points. Zero, a negative number or no number gives
    // 12 points.
    case Word::fontSize: s.halfPoints = value > 0 ? std::min(value, 2 * 1638) : 24; break;
    // A missing parameter arrives as 0, so hasParameter tells a bare \b, which turns bold on, from
    // \b0, which turns it off.
    case Word::bold: s.bold = !hasParameter || value != 0; break;
    case Word::hidden: s.hidden = !hasParameter || value != 0; break;
    case Word::ansi: m_documentCodepage = 1252; break;
    case Word::mac: m_documentCodepage = 10000; break;
    case Word::pc: m_documentCodepage = 437; break;
    case Word::pca: m_documentCodepage = 850; break;
    case Word::ansiCodepage:
        // The last word to name a page wins: \ansi followed by \ansicpg1250 leaves 1250. Without a
        // positive number the page stays as it was.
        if (value > 0)
            m_documentCodepage = value;
        break;
    default: break;
    }
}

void Parser::fontTableWord(Word word, qint64 parameter)
{
    const int value = int(parameter);
    switch (word) {
    case Word::font:
        // Stores the name gathered so far under the old number before the number changes.
        commitFontName();
        m_fontEntry = value;
        // A number seen before keeps its entry, and new ones are ignored once the table is full.
        if (!m_fonts.contains(value) && m_fonts.size() < maximumFonts)
            m_fonts.insert(value, FontEntry{});
        break;
    case Word::fontCharset:
        // Asked first because operator[] would insert a missing entry, past the limit on fonts.
        if (m_fonts.contains(m_fontEntry))
            m_fonts[m_fontEntry].codepage = codepageForCharset(value);
        break;
    case Word::fontCodepage:
        if (m_fonts.contains(m_fontEntry) && value > 0)
            m_fonts[m_fontEntry].codepage = value;
        break;
    case Word::unicode: {
        const int unit = value < 0 ? value + 65536 : value;
        if (unit >= 0x20 && unit <= 0xFFFF)
            fontNameCharacter(QChar(char16_t(unit)));
        m_fallbackLeft = state().unicodeFallback;
        break;
    }
    case Word::unicodeFallback: state().unicodeFallback = std::clamp(value, 0, 255); break;
    default: break;
    }
}

void Parser::controlSymbol(char symbol)
{
    if (symbol == '*') {
        // An ignorable destination: nothing in it is text of the document.
        flushBytes();
        state().destination = Destination::skip;
        return;
    }
    flushBytes();
    if (consumeFallback())
        return;
    switch (symbol) {
    case '\\':
    case '{':
    case '}': literal(char16_t(symbol)); break;
    case '~': literal(u'\u00A0'); break;
    case '_': literal(u'\u2011'); break;
    case '\t': literal(u'\t'); break;
    // A backslash before a line end works as \par. Before CR LF it makes one break, not two: this
    // takes the CR, and read() passes over the LF as a raw line end.
    case '\n':
    case '\r':
        if (state().destination == Destination::text)
            paragraphBreak();
        break;
    default: break; // \- (optional hyphen), \: (index entry), \| (formula)
    }
}

void Parser::literal(char16_t character)
{
    switch (state().destination) {
    case Destination::text: appendCharacter(character); break;
    case Destination::fontTable: fontNameCharacter(QChar(character)); break;
    case Destination::skip: break;
    }
}

void Parser::hexByte(uchar byte)
{
    if (consumeFallback())
        return;
    switch (state().destination) {
    case Destination::text: {
        const int codepage = currentCodepage();
        // A batch is decoded with one page, so bytes in another page start a new one.
        if (!m_pendingBytes.isEmpty() && codepage != m_pendingCodepage)
            flushBytes();
        m_pendingCodepage = codepage;
        // Held, not decoded yet: in code page 932 `\'82\'a0` is a single character, U+3042.
        m_pendingBytes.append(char(byte));
        break;
    }
    // Latin-1 will do here, since names serve only to find the ASCII weight words in them.
    case Destination::fontTable: fontNameCharacter(QChar::fromLatin1(char(byte))); break;
    case Destination::skip: break;
    }
}

void Parser::plainBytes(qsizetype start, qsizetype end)
{
    while (start < end && m_fallbackLeft > 0) {
        ++start;
        --m_fallbackLeft;
    }
    if (start >= end)
        return;
    const Destination destination = state().destination;
    if (destination == Destination::skip)
        return;
    const uchar first = uchar(m_input[start]);
    // read() hands over control and 8-bit bytes singly, so a longer stretch is plain ASCII.
    if (end - start == 1 && (first < 0x20 || first >= 0x80)) {
        if (first == '\t')
            literal(u'\t');
        else if (first >= 0x80)
            hexByte(first); // an 8-bit byte written as is reads like an escaped one
        return;
    }
    if (destination == Destination::fontTable) {
        for (qsizetype i = start; i < end; ++i)
            fontNameCharacter(QChar::fromLatin1(m_input[i]));
        return;
    }
    flushBytes();
    appendText(QString::fromLatin1(m_input.data() + start, end - start));
}

void Parser::appendText(QStringView text)
{
    if (text.isEmpty() || state().destination != Destination::text || state().hidden)
        return;
    // Bytes still waiting came earlier in the file, so they must go in ahead of this text.
    flushBytes();
    const RtfCharacterFormat format = currentFormat();
    // Compares size and weight alone, so a change of font that alters neither continues the same
    // run.
    if (m_paragraph.runs.empty() || m_paragraph.runs.back().format != format)
        m_paragraph.runs.push_back(RtfRun{QString(), format});
    m_paragraph.runs.back().text += text;
}

void Parser::fontNameCharacter(QChar character)
{
    if (character == QLatin1Char(';')) {
        commitFontName();
        return;
    }
    if (m_fontName.size() < maximumFontNameLength)
        m_fontName += character;
}

void Parser::commitFontName()
{
    const auto entry = m_fonts.find(m_fontEntry);
    // A blank name changes nothing, which makes the second commit at a group's end harmless after
    // a ';' has already stored the name.
    if (entry != m_fonts.end() && !m_fontName.trimmed().isEmpty()) {
        entry->name = m_fontName.trimmed();
        entry->weight = weightForFontName(entry->name);
    }
    m_fontName.clear();
}

void Parser::paragraphBreak()
{
    // Waiting bytes belong to the paragraph that ends here, not to the next one.
    flushBytes();
    m_paragraph.markFormat = currentFormat();
    m_paragraph.lineSpacing = state().lineSpacingTwips / 20.0;
    m_document.paragraphs.push_back(std::move(m_paragraph));
    // Starts the next paragraph from defaults instead of the moved-from object; character format
    // and line spacing carry on in the group state.
    m_paragraph = RtfParagraph();
}

void Parser::flushBytes()
{
    if (m_pendingBytes.isEmpty())
        return;
    // Emptied before the text is passed on, because appendText calls flushBytes again and would
    // otherwise recurse without end.
    const QByteArray bytes = std::exchange(m_pendingBytes, QByteArray());
    QString text;
    if (QStringDecoder* d = decoder(m_pendingCodepage)) {
        text = d->decode(bytes);
        // Keeps a character cut off at the end of this batch from joining the first byte of the
        // next.
        d->resetState();
    } else {
        text = QString::fromLatin1(bytes);
    }
    // An escaped control byte must not bring a line feed into a run, where only U+2028 may mark a
    // break.
    text.removeIf([](QChar c) { return c.unicode() < 0x20 && c != QLatin1Char('\t'); });
    appendText(text);
}

int Parser::currentCodepage() const
{
    const GroupState& s = m_stack.back();
    // A group without a font of its own looks up the default at this moment, so a later \deff
    // counts too.
    const auto entry = m_fonts.constFind(s.font >= 0 ? s.font : m_defaultFont);
    if (entry != m_fonts.cend() && entry->codepage != 0)
        return entry->codepage;
    return m_documentCodepage;
}

RtfCharacterFormat Parser::currentFormat() const
{
    const GroupState& s = m_done ? m_endState : m_stack.back();
    RtfCharacterFormat format;
    format.pointSize = s.halfPoints / 2.0;
    // Bold set by \b overrides the font's own weight, semibold included.
    if (s.bold) {
        format.weight = RtfWeight::bold;
    } else {
        const auto entry = m_fonts.constFind(s.font >= 0 ? s.font : m_defaultFont);
        // A font the table does not list counts as regular.
        format.weight = entry != m_fonts.cend() ? entry->weight : RtfWeight::regular;
    }
    return format;
}

QStringDecoder* Parser::decoder(int codepage)
{
    auto found = m_decoders.find(codepage);
    if (found == m_decoders.end()) {
        auto made = std::make_unique<QStringDecoder>(encodingName(codepage).constData());
        // A null sends flushBytes to its Latin-1 fallback.
        if (!made->isValid())
            made.reset();
        found = m_decoders.emplace(codepage, std::move(made)).first;
    }
    return found->second.get();
}

} // namespace

std::optional<RtfDocument> RtfReader::read(QByteArrayView rtf, const RtfReadLimits& limits)
{
    // A fresh Parser for each call, so no fonts, decoders or state pass from one document to the
    // next.
    return Parser(rtf, limits).read();
}

std::optional<QString> RtfReader::plainText(QByteArrayView rtf, const RtfReadLimits& limits)
{
    std::optional<RtfDocument> document = read(rtf, limits);
    // No result means the input was refused; a valid document without text gives an empty string
    // instead.
    if (!document)
        return std::nullopt;
    return document->plainText();
}

} // namespace velmo
