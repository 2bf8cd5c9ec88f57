#include "Base64.h"

#include <array>
#include <cstdint>

namespace velmo {

namespace {

// The value of each Base64 digit; 0xFF for every other byte, '=' included.
constexpr std::array<std::uint8_t, 256> digitValues = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(0xFF);
    constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t i = 0; i < 64; ++i)
        values[std::uint8_t(digits[i])] = i;
    return values;
}();

// Decodes text of whole groups of four digits, the last group ending in at most two '='.
// Anything else is left to Qt's decoder, whose verdict is the rule; this one only reads the
// common form quicker (a note's rich text is a few hundred kilobytes of it).
std::optional<QByteArray> decodeCommonForm(const QByteArray& text)
{
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.constData());
    qsizetype length = text.size();
    qsizetype padding = 0;
    while (padding < 2 && length > 0 && in[length - 1] == '=') {
        --length;
        ++padding;
    }
    if (padding == 1 && length % 4 != 3)
        return std::nullopt;
    if (padding == 2 && length % 4 != 2)
        return std::nullopt;
    if (padding == 0 && length % 4 != 0)
        return std::nullopt;
    QByteArray out(length / 4 * 3 + (padding == 0 ? 0 : 3 - padding), Qt::Uninitialized);
    auto* o = reinterpret_cast<std::uint8_t*>(out.data());
    qsizetype i = 0;
    for (; i + 4 <= length; i += 4) {
        const std::uint32_t a = digitValues[in[i]], b = digitValues[in[i + 1]], c = digitValues[in[i + 2]],
                            d = digitValues[in[i + 3]];
        if ((a | b | c | d) & 0x80)
            return std::nullopt;
        const std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        *o++ = std::uint8_t(v >> 16);
        *o++ = std::uint8_t(v >> 8);
        *o++ = std::uint8_t(v);
    }
    if (i < length) {
        const qsizetype left = length - i; // 2 or 3 digits before the padding
        std::uint32_t v = 0;
        for (qsizetype k = 0; k < left; ++k) {
            const std::uint32_t digit = digitValues[in[i + k]];
            if (digit & 0x80)
                return std::nullopt;
            v |= digit << (18 - 6 * k);
        }
        *o++ = std::uint8_t(v >> 16);
        if (left == 3)
            *o++ = std::uint8_t(v >> 8);
    }
    return out;
}

} // namespace

QByteArray base64Encode(const QByteArray& bytes)
{
    return bytes.toBase64();
}

std::optional<QByteArray> base64Decode(const QByteArray& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    if (auto decoded = decodeCommonForm(text))
        return decoded;
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return result.decoded;
}

} // namespace velmo
