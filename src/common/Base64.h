#pragma once

#include <QByteArray>

#include <optional>

namespace velmo {

QByteArray base64Encode(const QByteArray& bytes);
// Standard alphabet with padding; anything else is refused rather than skipped.
std::optional<QByteArray> base64Decode(const QByteArray& text);

} // namespace velmo
