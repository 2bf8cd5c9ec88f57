#pragma once

#include "RtfDocument.h"

#include <QByteArrayView>

#include <optional>

namespace velmo {

// Bounds on what a reader accepts: RTF comes from outside (the clipboard, synced notes), so
// its size and nesting are limited before anything is built from it.
struct RtfReadLimits {
    qsizetype maximumBytes = 32 * 1024 * 1024;
    int maximumGroupDepth = 512;
};

// Reads RTF from any writer in one pass over the bytes, with an explicit group stack instead
// of recursion. It keeps the text, the paragraphs, the font size, the weight (bold, and
// semibold or bold named by the font) and the paragraphs' extra line spacing; it drops
// colours, pictures, objects, field instructions, headers, footnotes and every destination
// it does not know. Fails on data that does not start as RTF, and beyond the limits.
class RtfReader {
public:
    static std::optional<RtfDocument> read(QByteArrayView rtf, const RtfReadLimits& limits = {});
    // The text alone, as `RtfDocument::plainText()` gives it.
    static std::optional<QString> plainText(QByteArrayView rtf, const RtfReadLimits& limits = {});
};

} // namespace velmo
