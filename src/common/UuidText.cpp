/*
 * Converts UUIDs to and from their hyphenated text. The two writers produce the same characters,
 * one as a QString and one in a fixed array. Parsing checks the length and the hyphens first, then
 * turns digits into bytes through a lookup table; the QString overload narrows its text and hands
 * it to the same parser.
 */
#include "UuidText.h"

#include <array>

namespace velmo {

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::array<char, 36> uuidAscii(const QUuid& id)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const QByteArray bytes = id.toRfc4122();
    std::array<char, 36> out;
    size_t o = 0;
    for (int i = 0; i < 16; ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, which groups the digits 8-4-4-4-12: 32 digits
        // and 4 hyphens fill the 36 characters exactly.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out[o++] = '-';
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[o++] = digits[b >> 4];
        out[o++] = digits[b & 0xF];
    }
    return out;
}

namespace {

// The value of each hexadecimal digit, in either case; 0xFF for any other byte.
constexpr std::array<unsigned char, 256> hexValues = [] {
    std::array<unsigned char, 256> values{};
    values.fill(0xFF);
    for (int c = 0; c < 10; ++c)
        values[size_t('0' + c)] = static_cast<unsigned char>(c);
    for (int c = 0; c < 6; ++c) {
        values[size_t('a' + c)] = static_cast<unsigned char>(10 + c);
        values[size_t('A' + c)] = static_cast<unsigned char>(10 + c);
    }
    return values;
}();

} // namespace

std::optional<QUuid> parseUuid(std::string_view text)
{
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    // The sixteen bytes straight from the digits: a workspace holds one identifier for every
    // task and completion, and those of the open tasks are read before its first window.
    static constexpr unsigned char digitAt[32] = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 14, 15, 16, 17,
                                                  19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
    unsigned char bytes[16];
    unsigned bad = 0;
    for (size_t b = 0; b < 16; ++b) {
        // The cast keeps a byte above 0x7F from becoming a negative index where char is signed.
        const unsigned char high = hexValues[static_cast<unsigned char>(text[digitAt[2 * b]])];
        const unsigned char low = hexValues[static_cast<unsigned char>(text[digitAt[2 * b + 1]])];
        // Collects the bits of every looked-up value so that one test after the loop is enough. A
        // digit is at most 0x0F and leaves the upper four bits clear; the 0xFF of any other byte
        // sets them.
        bad |= high | low;
        bytes[b] = static_cast<unsigned char>((high << 4) | (low & 0x0F));
    }
    if (bad & 0xF0)
        return std::nullopt;
    // Joins bytes with the first one highest, the order in which the text lists them: 0x12 and
    // 0x34 give 0x1234.
    const auto word = [&](size_t at, size_t count) {
        uint v = 0;
        for (size_t k = 0; k < count; ++k)
            v = (v << 8) | bytes[at + k];
        return v;
    };
    return QUuid(word(0, 4), ushort(word(4, 2)), ushort(word(6, 2)), bytes[8], bytes[9], bytes[10], bytes[11],
                 bytes[12], bytes[13], bytes[14], bytes[15]);
}

std::optional<QUuid> parseUuid(const QString& text)
{
    const QByteArray latin = text.toLatin1();
    // Characters outside Latin-1 may be dropped or replaced by a question mark. A drop shows in
    // the length; a question mark is neither digit nor hyphen, so the parser refuses it.
    if (latin.size() != text.size())
        return std::nullopt;
    return parseUuid(std::string_view(latin.constData(), size_t(latin.size())));
}

} // namespace velmo
