#pragma once

#include <QString>

#include <vector>

namespace velmo {

// The weights a note can show: body text, headings and bold words.
enum class RtfWeight { regular, semibold, bold };

// How a stretch of text is drawn. Colours are not kept: text always takes the theme's colour.
struct RtfCharacterFormat {
    double pointSize = 12; // RTF's own default when a document names no size
    RtfWeight weight = RtfWeight::regular;

    bool operator==(const RtfCharacterFormat&) const = default;
};

// Text of one character format.
struct RtfRun {
    QString text; // may hold U+2028 for a line break inside the paragraph, never a paragraph break
    RtfCharacterFormat format;

    bool operator==(const RtfRun&) const = default;
};

struct RtfParagraph {
    std::vector<RtfRun> runs;
    // The format at the paragraph's end: what an empty paragraph types in.
    RtfCharacterFormat markFormat;
    // Extra space between the paragraph's lines, in points.
    double lineSpacing = 0;

    bool operator==(const RtfParagraph&) const = default;
    QString text() const;
};

// Rich text as the note editor writes it: paragraphs of runs, each run a size and a weight.
// Everything else an RTF file may hold (colours, pictures, objects, fields' instructions,
// tables' layout) is dropped when reading.
struct RtfDocument {
    // Never empty once read: a document without text is one empty paragraph.
    std::vector<RtfParagraph> paragraphs;

    bool operator==(const RtfDocument&) const = default;

    // The paragraphs joined by line feeds; a line break inside a paragraph is a line feed too.
    QString plainText() const;
};

} // namespace velmo
