#pragma once

#include "RtfDocument.h"

class QTextDocument;

namespace velmo {

// Moves rich text between the document model and the text system's documents: one block per
// paragraph, one character format per run (point size and weight), the block's line height
// of the "distance" kind as the paragraph's line spacing. Nothing else of a QTextDocument is
// kept: families, colours, images and tables' structure are left behind.
class RtfTextDocument {
public:
    // Replaces the document's content. Runs and marks keep their sizes and weights.
    static void fill(QTextDocument& target, const RtfDocument& source);
    // Sizes and weights the document does not state come from its default font.
    static RtfDocument read(const QTextDocument& source);
};

} // namespace velmo
