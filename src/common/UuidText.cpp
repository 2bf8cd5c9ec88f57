#include "UuidText.h"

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
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out[o++] = '-';
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[o++] = digits[b >> 4];
        out[o++] = digits[b & 0xF];
    }
    return out;
}

std::optional<QUuid> parseUuid(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    // The sixteen bytes straight from the digits: a workspace holds one identifier for every
    // task and completion, and they are all read before its first window.
    unsigned char bytes[16];
    size_t b = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        unsigned value = 0;
        for (int half = 0; half < 2; ++half, ++i) {
            const char c = text[i];
            unsigned v;
            if (c >= '0' && c <= '9')
                v = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                v = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v = unsigned(c - 'A' + 10);
            else
                return std::nullopt;
            value = (value << 4) | v;
        }
        bytes[b++] = static_cast<unsigned char>(value);
    }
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
    if (latin.size() != text.size())
        return std::nullopt;
    return parseUuid(std::string_view(latin.constData(), size_t(latin.size())));
}

} // namespace velmo
