#pragma once

#include <QString>

namespace velmo {

// Velmo's sentences were worded for a Mac. Every sentence that names a Mac-only thing passes
// through here once, so the Linux counterpart is named the same way everywhere and nothing
// else in the sentence changes.
// Shortcut symbols are spelled out: ⌘ names the Ctrl key, as it does inside Velmo's windows.
QString platformWording(const QString& sentence);

// The same for a sentence about system-wide hot keys, where ⌘ names the Super key.
QString globalShortcutWording(const QString& sentence);

} // namespace velmo
