#pragma once

#include <QByteArray>
#include <QString>

namespace velmo {

QByteArray sha256(const QByteArray& bytes);
// 64 lower-case hexadecimal digits.
QString sha256Hex(const QByteArray& bytes);

} // namespace velmo
