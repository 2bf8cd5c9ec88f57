/*
 * Turns a sequence of calls (containers, keys, values) into JSON text, piece by piece. Each value
 * method calls separate() before it writes, which puts a comma where one is due, then gets room
 * from reserve(), writes through that pointer and advances m_used by what it wrote. Once the chunk
 * size is reached, the text goes to the sink when a string or container ends or when room runs
 * out; finish() hands over the rest and has to come last. Correct text depends on the caller
 * pairing begin and end calls and giving a key before each member of an object.
 */
#include "JsonTextWriter.h"

#include "Json.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace velmo {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";
constexpr char base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Whether an ASCII character can be written as it is inside a JSON string.
constexpr bool plain(char16_t c)
{
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// Whether four UTF-16 units, as they lie in memory, are all plain ASCII: no unit of 0x80 or
// more, none below 0x20, no quote and no backslash.
constexpr bool allPlain(std::uint64_t units)
{
    constexpr std::uint64_t ones = 0x0001000100010001ULL;
    constexpr std::uint64_t high = 0x8000800080008000ULL;
    // This test comes first because the next one relies on it: with each unit at most 0x7F, a top
    // bit after the subtraction can only come from a borrow.
    if (units & 0xFF80FF80FF80FF80ULL)
        return false;
    // A line feed (0x0A) minus 0x20 borrows and sets the top bit, while 'A' (0x41) leaves 0x21. A
    // borrow may spill into the unit above, but only when the answer is already no.
    if ((units - 0x0020002000200020ULL) & high)
        return false;
    // XOR turns a matching unit into zero, and subtracting one from a zero unit sets its top bit,
    // which ~quotes or ~backslashes lets through only where it was clear before.
    const std::uint64_t quotes = units ^ 0x0022002200220022ULL;
    const std::uint64_t backslashes = units ^ 0x005C005C005C005CULL;
    return !(((quotes - ones) & ~quotes & high) | ((backslashes - ones) & ~backslashes & high));
}

char* escapeAscii(char* out, unsigned c)
{
    *out++ = '\\';
    switch (c) {
    case '"': *out++ = '"'; break;
    case '\\': *out++ = '\\'; break;
    case '\b': *out++ = 'b'; break;
    case '\f': *out++ = 'f'; break;
    case '\n': *out++ = 'n'; break;
    case '\r': *out++ = 'r'; break;
    case '\t': *out++ = 't'; break;
    default:
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = hexDigits[(c >> 4) & 0xF];
        *out++ = hexDigits[c & 0xF];
    }
    return out;
}

} // namespace

// The 4096 bytes beyond the chunk let small writes pass the chunk size without a reallocation: if
// up to 4096 bytes do not fit, m_used is already above m_chunkSize, so reserve() empties the
// buffer instead of growing it.
JsonTextWriter::JsonTextWriter(Sink sink, size_t chunkSize)
    : m_sink(std::move(sink))
    , m_chunkSize(chunkSize)
    , m_buffer(std::make_unique_for_overwrite<char[]>(chunkSize + 4096))
    , m_capacity(chunkSize + 4096)
{}

// Returns where the next bytes go, with room for at least the number asked for. It does not
// advance m_used, and the pointer holds only until the next call, which may empty or replace the
// buffer.
char* JsonTextWriter::reserve(size_t bytes)
{
    if (m_used + bytes > m_capacity) {
        if (m_used >= m_chunkSize) {
            m_sink(m_buffer.get(), m_used);
            m_used = 0;
        }
        // Still too small, even if just emptied: grow to exactly what is needed, keeping the text
        // not yet handed over.
        if (m_used + bytes > m_capacity) {
            auto larger = std::make_unique_for_overwrite<char[]>(m_used + bytes);
            std::memcpy(larger.get(), m_buffer.get(), m_used);
            m_buffer = std::move(larger);
            m_capacity = m_used + bytes;
        }
    }
    return m_buffer.get() + m_used;
}

void JsonTextWriter::flushIfFull()
{
    if (m_used >= m_chunkSize) {
        m_sink(m_buffer.get(), m_used);
        m_used = 0;
    }
}

// Without this call the tail of the text stays in the buffer. A second call hands over nothing, as
// m_used is back at zero.
void JsonTextWriter::finish()
{
    if (m_used > 0)
        m_sink(m_buffer.get(), m_used);
    m_used = 0;
}

void JsonTextWriter::separate()
{
    // A value after its key follows the colon directly. The key itself already went through here,
    // placed the comma and marked the object as having a member.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasMembers.empty()) {
        if (m_hasMembers.back())
            *reserve(1) = ',', ++m_used;
        m_hasMembers.back() = true;
    }
}

void JsonTextWriter::beginObject()
{
    // Must run before the push: the comma belongs to the enclosing container, whose entry is still
    // the last one.
    separate();
    *reserve(1) = '{';
    ++m_used;
    m_hasMembers.push_back(false);
}

void JsonTextWriter::endObject()
{
    m_hasMembers.pop_back();
    *reserve(1) = '}';
    ++m_used;
    flushIfFull();
}

void JsonTextWriter::beginArray()
{
    separate();
    *reserve(1) = '[';
    ++m_used;
    m_hasMembers.push_back(false);
}

void JsonTextWriter::endArray()
{
    m_hasMembers.pop_back();
    *reserve(1) = ']';
    ++m_used;
    flushIfFull();
}

void JsonTextWriter::key(std::string_view name)
{
    // The name is written like any string, so utf8() also places the comma before it; the flag is
    // set only afterwards, for the value to come.
    utf8(name);
    *reserve(1) = ':';
    ++m_used;
    m_afterKey = true;
}

void JsonTextWriter::null()
{
    separate();
    std::memcpy(reserve(4), "null", 4);
    m_used += 4;
}

void JsonTextWriter::boolean(bool value)
{
    separate();
    const size_t n = value ? 4 : 5;
    std::memcpy(reserve(n), value ? "true" : "false", n);
    m_used += n;
}

void JsonTextWriter::integer(qint64 value)
{
    separate();
    // The longest value, -9223372036854775808, takes 20 characters.
    char* out = reserve(24);
    m_used += size_t(std::to_chars(out, out + 24, value).ptr - out);
}

void JsonTextWriter::number(double value)
{
    // Checked before separate(), so a refused number leaves no stray comma in the text.
    if (!std::isfinite(value))
        throw JsonError("a number that is not finite cannot be written");
    separate();
    char* out = reserve(40);
    // The shortest text that reads back as the same double; plain digits for the everyday
    // range (dates, durations, sizes), an exponent beyond it, and always a fraction or an
    // exponent so the number reads back as a floating-point one.
    const double magnitude = std::fabs(value);
    // So 5 gives "5", completed below to "5.0", 0.00001 stays in plain digits, and 1e16 gives
    // "1e+16", which needs no fraction.
    const auto format = magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e16) ? std::chars_format::fixed
                                                                                  : std::chars_format::scientific;
    char* end = std::to_chars(out, out + 40, value, format).ptr;
    if (!std::memchr(out, '.', size_t(end - out)) && !std::memchr(out, 'e', size_t(end - out))) {
        *end++ = '.';
        *end++ = '0';
    }
    m_used += size_t(end - out);
}

void JsonTextWriter::string(QStringView text)
{
    separate();
    *reserve(1) = '"';
    ++m_used;
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end) {
        // Pieces small enough that the worst case (six bytes per character) fits the buffer.
        const size_t piece = std::min<size_t>(size_t(end - p), 65536);
        char* out = reserve(piece * 6);
        char* const start = out;
        const char16_t* const pieceEnd = p + piece;
        while (p < pieceEnd) {
            // Runs of plain ASCII, the bulk of most text, four characters at a time.
            while (pieceEnd - p >= 4) {
                std::uint64_t units;
                std::memcpy(&units, p, sizeof units);
                if constexpr (std::endian::native == std::endian::big)
                    break;
                if (!allPlain(units))
                    break;
                // On a little-endian machine the first character lies in the lowest 16 bits.
                out[0] = char(units);
                out[1] = char(units >> 16);
                out[2] = char(units >> 32);
                out[3] = char(units >> 48);
                out += 4;
                p += 4;
            }
            // The fast loop may have used up the piece, and *p would then lie beyond it.
            if (p >= pieceEnd)
                break;
            const char16_t c = *p;
            if (plain(c)) {
                *out++ = char(c);
                ++p;
            } else if (c < 0x80) {
                out = escapeAscii(out, c);
                ++p;
            } else if (c < 0x800) {
                *out++ = char(0xC0 | (c >> 6));
                *out++ = char(0x80 | (c & 0x3F));
                ++p;
            } else if (c >= 0xD800 && c <= 0xDBFF && p + 1 < end && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The pair is tested against
                // end, not pieceEnd, so one split by a piece boundary is still joined; its four
                // bytes fit the six reserved for its first half.
                const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
                *out++ = char(0xF0 | (u >> 18));
                *out++ = char(0x80 | ((u >> 12) & 0x3F));
                *out++ = char(0x80 | ((u >> 6) & 0x3F));
                *out++ = char(0x80 | (u & 0x3F));
                p += 2;
            } else {
                // A lone surrogate has no UTF-8 form: the replacement character stands in.
                const char16_t u = c >= 0xD800 && c <= 0xDFFF ? char16_t(0xFFFD) : c;
                *out++ = char(0xE0 | (u >> 12));
                *out++ = char(0x80 | ((u >> 6) & 0x3F));
                *out++ = char(0x80 | (u & 0x3F));
                ++p;
            }
        }
        m_used += size_t(out - start);
    }
    *reserve(1) = '"';
    ++m_used;
    flushIfFull();
}

// Bytes from 0x80 up are copied unchanged, so the text must already be valid UTF-8. Room for the
// worst case is reserved at once, not in pieces as in string().
void JsonTextWriter::utf8(std::string_view text)
{
    separate();
    char* out = reserve(text.size() * 6 + 2);
    char* const start = out;
    *out++ = '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || plain(c))
            *out++ = char(c);
        else
            out = escapeAscii(out, c);
    }
    *out++ = '"';
    m_used += size_t(out - start);
    flushIfFull();
}

void JsonTextWriter::base64(QByteArrayView bytes)
{
    separate();
    *reserve(1) = '"';
    ++m_used;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = in + bytes.size();
    while (in < end) {
        // Whole groups of three bytes become four characters each; the one or two bytes left over
        // end the loop and are padded below.
        const size_t groups = std::min<size_t>(size_t(end - in) / 3, 65536);
        if (groups == 0)
            break;
        char* out = reserve(groups * 4);
        for (size_t g = 0; g < groups; ++g, in += 3) {
            const unsigned v = (unsigned(in[0]) << 16) | (unsigned(in[1]) << 8) | in[2];
            *out++ = base64Digits[v >> 18];
            *out++ = base64Digits[(v >> 12) & 0x3F];
            *out++ = base64Digits[(v >> 6) & 0x3F];
            *out++ = base64Digits[v & 0x3F];
        }
        m_used += groups * 4;
    }
    const size_t left = size_t(end - in);
    // Four characters of a last group and the closing quote.
    char* out = reserve(5);
    if (left > 0) {
        // Absent bytes count as zero and their characters become '=': the single byte 0x4D gives
        // "TQ==", and 0x4D 0x61 gives "TWE=".
        const unsigned v = (unsigned(in[0]) << 16) | (left > 1 ? unsigned(in[1]) << 8 : 0);
        out[0] = base64Digits[v >> 18];
        out[1] = base64Digits[(v >> 12) & 0x3F];
        out[2] = left > 1 ? base64Digits[(v >> 6) & 0x3F] : '=';
        out[3] = '=';
        out += 4;
        m_used += 4;
    }
    *out = '"';
    ++m_used;
    flushIfFull();
}

} // namespace velmo
