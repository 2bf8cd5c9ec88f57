#include "JsonParser.h"

#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmo::json {

// An iterative parser: containers open and close on an explicit stack, so the depth of the
// input never becomes the depth of the call stack.
//
// The bytes are a span, or come from a source a window at a time: a token that runs past the
// window's end is completed after the window is refilled, so a large file is never held whole.
class Parser {
public:
    Parser(QByteArrayView bytes, JsonEvents& events, const Limits& limits)
        : m_events(events)
        , m_begin(reinterpret_cast<const unsigned char*>(bytes.data()))
        , m_p(m_begin)
        , m_end(m_begin + bytes.size())
        , m_maximumDepth(size_t(std::max(limits.maximumDepth, 0)))
    {}

    Parser(const ByteSource& source, JsonEvents& events, const Limits& limits)
        : m_events(events)
        , m_begin(nullptr)
        , m_p(nullptr)
        , m_end(nullptr)
        , m_maximumDepth(size_t(std::max(limits.maximumDepth, 0)))
        , m_source(&source)
    {
        growWindow(windowSize, 0);
        m_begin = m_p = m_end = reinterpret_cast<const unsigned char*>(m_window.get());
    }

    // The reason the input is not one value, or empty.
    QString run() { return parse() ? QString() : m_error; }

private:
    static constexpr size_t windowSize = 1 << 20;

    bool fail(const char* what)
    {
        m_error = QStringLiteral("%1 at byte %2").arg(QLatin1String(what)).arg(m_consumed + qint64(m_p - m_begin));
        return false;
    }

    // Makes at least `n` bytes from the reader's place available, as far as the input goes;
    // false when fewer are left. Pointers into the window other than the reader's place are
    // invalid afterwards.
    bool fill(size_t n)
    {
        if (size_t(m_end - m_p) >= n) [[likely]]
            return true;
        return refill(n);
    }

    bool refill(size_t n)
    {
        if (!m_source || m_sourceDone)
            return false;
        const size_t kept = size_t(m_end - m_p);
        std::memmove(m_window.get(), m_p, kept);
        m_consumed += qint64(m_p - m_begin);
        if (n > m_windowSize)
            growWindow(std::max(n, m_windowSize * 2), kept);
        char* window = m_window.get();
        size_t filled = kept;
        while (filled < n || filled < m_windowSize / 2) {
            const size_t got = (*m_source)(window + filled, m_windowSize - filled);
            if (got == 0) {
                m_sourceDone = true;
                break;
            }
            filled += got;
        }
        m_begin = m_p = reinterpret_cast<const unsigned char*>(window);
        m_end = m_begin + filled;
        return filled >= n;
    }

    // A window of `size` bytes that keeps its first `kept`. Not zeroed: the pages of the
    // window that a small file never reaches are never touched.
    void growWindow(size_t size, size_t kept)
    {
        auto larger = std::make_unique_for_overwrite<char[]>(size);
        if (kept > 0)
            std::memcpy(larger.get(), m_window.get(), kept);
        m_window = std::move(larger);
        m_windowSize = size;
    }

    void skipSpace()
    {
        // Files Velmo writes have no white space between tokens.
        if (m_p<m_end&& * m_p> ' ') [[likely]]
            return;
        for (;;) {
            while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
                ++m_p;
            if (m_p < m_end || !fill(1))
                return;
        }
    }

    bool literal(const char* word, size_t length)
    {
        fill(length);
        if (size_t(m_end - m_p) < length || std::memcmp(m_p, word, length) != 0)
            return fail("unexpected character");
        m_p += length;
        return true;
    }

    bool open(bool object)
    {
        if (m_objects.size() >= m_maximumDepth)
            return fail("nested too deeply");
        ++m_p;
        m_objects.push_back(char(object));
        if (object)
            m_events.beginObject();
        else
            m_events.beginArray();
        return true;
    }

    // The name of a member and its colon; the reader stands on the name's quote.
    bool memberName()
    {
        if (!fill(1) || *m_p != '"')
            return fail("expected a member name");
        if (!string())
            return false;
        m_events.m_position = m_consumed + qint64(m_p - m_begin);
        m_events.keyView(textRead());
        skipSpace();
        if (!fill(1) || *m_p != ':')
            return fail("expected a colon");
        ++m_p;
        skipSpace();
        return true;
    }

    bool parse()
    {
        fill(3);
        if (m_end - m_p >= 3 && m_p[0] == 0xEF && m_p[1] == 0xBB && m_p[2] == 0xBF)
            m_p += 3;
        skipSpace();
        for (;;) {
            // A value starts here.
            if (!fill(1))
                return fail("unexpected end");
            bool opened = false;
            switch (*m_p) {
            case '{':
                if (!open(true))
                    return false;
                skipSpace();
                if (fill(1) && *m_p == '}') {
                    ++m_p;
                    m_objects.pop_back();
                    m_events.endObject();
                } else {
                    if (!memberName())
                        return false;
                    opened = true;
                }
                break;
            case '[':
                if (!open(false))
                    return false;
                skipSpace();
                if (fill(1) && *m_p == ']') {
                    ++m_p;
                    m_objects.pop_back();
                    m_events.endArray();
                } else {
                    opened = true;
                }
                break;
            case '"':
                if (!string())
                    return false;
                m_events.utf8View(textRead());
                break;
            case 't':
                if (!literal("true", 4))
                    return false;
                m_events.boolean(true);
                break;
            case 'f':
                if (!literal("false", 5))
                    return false;
                m_events.boolean(false);
                break;
            case 'n':
                if (!literal("null", 4))
                    return false;
                m_events.null();
                break;
            default:
                if (!number())
                    return false;
            }
            if (opened)
                continue;

            // A value is complete: close what ends here, or move on to the next member.
            for (;;) {
                skipSpace();
                if (m_objects.empty())
                    return !fill(1) || fail("unexpected text after the value");
                if (!fill(1))
                    return fail("unexpected end");
                const bool inObject = m_objects.back() != 0;
                if (*m_p == ',') {
                    ++m_p;
                    skipSpace();
                    if (inObject && !memberName())
                        return false;
                    break;
                }
                if (*m_p == (inObject ? '}' : ']')) {
                    ++m_p;
                    m_objects.pop_back();
                    if (inObject)
                        m_events.endObject();
                    else
                        m_events.endArray();
                    continue;
                }
                return fail("expected a comma or the end of the container");
            }
        }
    }

    static bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

    // One UTF-8 sequence starting with a byte of 0x80 or more, as Unicode allows it: no
    // overlong forms, no surrogates, nothing past U+10FFFF.
    bool utf8Sequence()
    {
        const unsigned char c = *m_p;
        const size_t left = size_t(m_end - m_p);
        unsigned char low = 0x80, high = 0xBF;
        size_t length;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return fail("text that is not UTF-8");
        }
        if (left < length || m_p[1] < low || m_p[1] > high)
            return fail("text that is not UTF-8");
        for (size_t i = 2; i < length; ++i)
            if (!continuation(m_p[i]))
                return fail("text that is not UTF-8");
        m_p += length;
        return true;
    }

    bool hex4(char32_t& unit)
    {
        if (m_end - m_p < 4)
            return fail("a short \\u escape");
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = m_p[i];
            unsigned v;
            if (c >= '0' && c <= '9')
                v = c - '0';
            else if (c >= 'a' && c <= 'f')
                v = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v = c - 'A' + 10;
            else
                return fail("a malformed \\u escape");
            unit = (unit << 4) | v;
        }
        m_p += 4;
        return true;
    }

    void appendCodePoint(char32_t u)
    {
        if (u < 0x80) {
            m_text.push_back(char(u));
        } else if (u < 0x800) {
            m_text.push_back(char(0xC0 | (u >> 6)));
            m_text.push_back(char(0x80 | (u & 0x3F)));
        } else if (u < 0x10000) {
            m_text.push_back(char(0xE0 | (u >> 12)));
            m_text.push_back(char(0x80 | ((u >> 6) & 0x3F)));
            m_text.push_back(char(0x80 | (u & 0x3F)));
        } else {
            m_text.push_back(char(0xF0 | (u >> 18)));
            m_text.push_back(char(0x80 | ((u >> 12) & 0x3F)));
            m_text.push_back(char(0x80 | ((u >> 6) & 0x3F)));
            m_text.push_back(char(0x80 | (u & 0x3F)));
        }
    }

    bool escape()
    {
        ++m_p; // the backslash
        if (m_p == m_end)
            return fail("unterminated string");
        const unsigned char c = *m_p++;
        switch (c) {
        case '"': m_text.push_back('"'); return true;
        case '\\': m_text.push_back('\\'); return true;
        case '/': m_text.push_back('/'); return true;
        case 'b': m_text.push_back('\b'); return true;
        case 'f': m_text.push_back('\f'); return true;
        case 'n': m_text.push_back('\n'); return true;
        case 'r': m_text.push_back('\r'); return true;
        case 't': m_text.push_back('\t'); return true;
        case 'u': break;
        default: return fail("an unknown escape");
        }
        char32_t unit = 0;
        if (!hex4(unit))
            return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return fail("a lone low surrogate");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            char32_t low = 0;
            if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                return fail("a lone high surrogate");
            m_p += 2;
            if (!hex4(low))
                return false;
            if (low < 0xDC00 || low > 0xDFFF)
                return fail("a lone high surrogate");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        appendCodePoint(unit);
        return true;
    }

    // Moves past printable ASCII other than the quote and the backslash: eight bytes at a
    // time while none of them is special, then byte by byte.
    void skipPlainText()
    {
#if defined(__SSE2__)
        // Sixteen bytes at a time: a control character, a byte of 0x80 or more (negative as a
        // signed byte), the quote or the backslash ends the run.
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        while (m_end - m_p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_p));
            const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                                 _mm_cmplt_epi8(v, space));
            if (const int mask = _mm_movemask_epi8(special)) {
                m_p += __builtin_ctz(unsigned(mask));
                return;
            }
            m_p += 16;
        }
#endif
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        const auto hasZeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
        while (m_end - m_p >= 8) {
            std::uint64_t v;
            std::memcpy(&v, m_p, 8);
            const std::uint64_t special = (v & highs) | ((v - 0x20 * ones) & ~v & highs)
                                          | hasZeroByte(v ^ (std::uint64_t('"') * ones))
                                          | hasZeroByte(v ^ (std::uint64_t('\\') * ones));
            if (special)
                break;
            m_p += 8;
        }
        while (m_p < m_end && *m_p >= 0x20 && *m_p < 0x80 && *m_p != '"' && *m_p != '\\')
            ++m_p;
    }

    // The string just read, in a buffer of its own size. m_text keeps its capacity for the
    // next one: a long string (a note's body of a few hundred kilobytes) grows it once per
    // document instead of through a dozen reallocations each time, every one of them a fresh
    // mapping of pages for the allocator to fault in.
    // A string that lies whole in the window with no escape is copied once, straight from the
    // window, never through m_text.
    std::string takeText() const
    {
        if (m_textInWindow)
            return std::string(m_windowText);
        return std::string(m_text);
    }

    // The string just read, where it lies: valid until the next string or the window moves.
    std::string_view textRead() const
    {
        return m_textInWindow ? m_windowText : std::string_view(m_text);
    }

    // A string into m_text; the reader stands on its opening quote.
    bool string()
    {
        ++m_p;
        m_text.clear();
        m_textInWindow = false;
        const unsigned char* run = m_p;
        for (;;) {
            skipPlainText();
            if (m_end - m_p < 12) {
                // An escape needs up to twelve bytes and a character four: whatever the window
                // still holds of the run is kept before it moves.
                m_text.append(reinterpret_cast<const char*>(run), size_t(m_p - run));
                fill(12);
                run = m_p;
                if (m_p == m_end)
                    return fail("unterminated string");
                if (*m_p >= 0x20 && *m_p < 0x80 && *m_p != '"' && *m_p != '\\')
                    continue; // the run goes on in the refilled window
            }
            const unsigned char c = *m_p;
            if (c == '"') {
                if (m_text.empty()) {
                    // Nothing was kept before this run: the whole string is [run, m_p).
                    m_windowText = {reinterpret_cast<const char*>(run), size_t(m_p - run)};
                    m_textInWindow = true;
                } else {
                    m_text.append(reinterpret_cast<const char*>(run), size_t(m_p - run));
                }
                ++m_p;
                return true;
            }
            if (c == '\\') {
                m_text.append(reinterpret_cast<const char*>(run), size_t(m_p - run));
                if (!escape())
                    return false;
                run = m_p;
            } else if (c < 0x20) {
                return fail("a control character in a string");
            } else if (!utf8Sequence()) {
                return false;
            }
        }
    }

    static bool digit(unsigned char c)
    {
        return c >= '0' && c <= '9';
    }
    static bool numberByte(unsigned char c)
    {
        return digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    }

    // Makes the number at the reader's place lie whole in the window (the window grows if it
    // must).
    void bringNumberIn()
    {
        for (size_t length = 0;;) {
            while (length < size_t(m_end - m_p) && numberByte(m_p[length]))
                ++length;
            if (length < size_t(m_end - m_p) || !fill(length + 1))
                break;
        }
    }

    bool number(bool whole = false)
    {
        // A number is read whole from the window. Near the window's end it is brought in
        // first; elsewhere it is read at once, and again after bringing it in should it turn
        // out to reach the window's end.
        if (m_source && !whole && size_t(m_end - m_p) < 64) {
            bringNumberIn();
            whole = true;
        }
        const unsigned char* start = m_p;
        // The window's end came before the number's: read it again once it lies whole there.
        const auto cutShort = [&] { return m_p == m_end && m_source && !m_sourceDone && !whole; };
        const auto again = [&] {
            m_p = start;
            bringNumberIn();
            return number(true);
        };
        const bool negative = *m_p == '-';
        if (negative)
            ++m_p;
        if (cutShort())
            return again();
        if (m_p == m_end || !digit(*m_p))
            return fail("unexpected character");
        // The digits as an integer while they fit a double exactly, for the quick path below.
        std::uint64_t digits = 0;
        int significant = 0;
        if (*m_p == '0')
            ++m_p;
        else
            while (m_p < m_end && digit(*m_p)) {
                digits = digits * 10 + (*m_p++ - '0');
                ++significant;
            }
        bool integral = true;
        int fraction = 0;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            integral = false;
            if (cutShort())
                return again();
            if (m_p == m_end || !digit(*m_p))
                return fail("a malformed number");
            while (m_p < m_end && digit(*m_p)) {
                if (significant < 19) {
                    digits = digits * 10 + (*m_p - '0');
                    significant += digits != 0;
                }
                ++fraction;
                ++m_p;
            }
        }
        bool exponent = false;
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            integral = false;
            exponent = true;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (cutShort())
                return again();
            if (m_p == m_end || !digit(*m_p))
                return fail("a malformed number");
            while (m_p < m_end && digit(*m_p))
                ++m_p;
        }
        if (cutShort())
            return again();
        const char* first = reinterpret_cast<const char*>(start);
        const char* last = reinterpret_cast<const char*>(m_p);
        if (integral) {
            // Integers keep their exact value while they fit 64 bits.
            if (*first == '-') {
                std::int64_t value;
                if (std::from_chars(first, last, value).ec == std::errc()) {
                    m_events.integer(value);
                    return true;
                }
            } else {
                std::uint64_t value;
                if (std::from_chars(first, last, value).ec == std::errc()) {
                    m_events.unsignedInteger(value);
                    return true;
                }
            }
        }
        // A decimal of at most 15 significant digits and 22 after the point (a date, a
        // duration) is digits / 10^fraction with both exact in a double, and one division
        // rounds as correctly as a full conversion: no need for one.
        static constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        if (!exponent && significant <= 15 && fraction <= 22) {
            const double magnitude = double(digits) / powersOfTen[fraction];
            m_events.number(negative ? -magnitude : magnitude);
            return true;
        }
        double value;
        const auto result = std::from_chars(first, last, value);
        if (result.ec == std::errc::result_out_of_range) {
            // Beyond a double's range: infinity or zero with the right sign, from the C
            // library, whatever the program's locale.
            static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
            const std::string copy(first, last);
            value = strtod_l(copy.c_str(), nullptr, c);
        } else if (result.ec != std::errc() || result.ptr != last) {
            return fail("a malformed number");
        }
        m_events.number(value);
        return true;
    }

    JsonEvents& m_events;
    const unsigned char* m_begin;
    const unsigned char* m_p;
    const unsigned char* m_end;
    const size_t m_maximumDepth;
    const ByteSource* m_source = nullptr;
    bool m_sourceDone = false;
    std::unique_ptr<char[]> m_window;
    size_t m_windowSize = 0;
    qint64 m_consumed = 0; // bytes before the window's start
    std::vector<char> m_objects; // the open containers: true for an object
    std::string m_text;
    // Or the string just read, where it lies in the window; valid until the window moves.
    std::string_view m_windowText;
    bool m_textInWindow = false;
    QString m_error;
};

namespace {

template <class Input>
Parsed parseTree(const Input& input, const Limits& limits)
{
    JsonTreeEvents tree;
    Parsed result;
    result.error = Parser(input, tree, limits).run();
    if (result.error.isEmpty())
        result.value = tree.take();
    return result;
}

} // namespace

Parsed parseBounded(QByteArrayView bytes, const Limits& limits)
{
    return parseTree(bytes, limits);
}

Parsed parseBounded(const ByteSource& source, const Limits& limits)
{
    return parseTree(source, limits);
}

QString parseEvents(QByteArrayView bytes, JsonEvents& events, const Limits& limits)
{
    return Parser(bytes, events, limits).run();
}

QString parseEvents(const ByteSource& source, JsonEvents& events, const Limits& limits)
{
    return Parser(source, events, limits).run();
}

} // namespace velmo::json
