#include "Base64.h"

namespace velmo {

QByteArray base64Encode(const QByteArray& bytes)
{
    return bytes.toBase64();
}

std::optional<QByteArray> base64Decode(const QByteArray& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return result.decoded;
}

} // namespace velmo
