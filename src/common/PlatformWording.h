#pragma once

#include <QString>

namespace velmo {

// Velmo's sentences were worded for a Mac. Every sentence that names a Mac-only thing passes
// through here once, so the Linux counterpart is named the same way everywhere and nothing
// else in the sentence changes.
QString platformWording(const QString& sentence);

} // namespace velmo
