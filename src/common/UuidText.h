#pragma once

#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <string_view>

namespace velmo {

// 36-character text with hyphens and upper-case hexadecimal, as every file writes it.
QString uuidText(const QUuid& id);
// The same text as ASCII bytes, without allocating.
std::array<char, 36> uuidAscii(const QUuid& id);
// Accepts only the 36-character form, in either case; no braces, no other spellings.
std::optional<QUuid> parseUuid(std::string_view text);
std::optional<QUuid> parseUuid(const QString& text);

} // namespace velmo
