#pragma once

#include "text/RtfDocument.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QTextDocument;

namespace velmo {

// A note body as the editor keeps it: a text document, saved as its plain text and as RTF. The
// plain text decides; the RTF is shown only when its text is exactly the plain body.
class NoteRichText {
public:
    // The document's text as the note's plain body: paragraphs and line breaks inside them are line
    // feeds, no-break spaces stay. One unit per cursor position, so positions in it are the
    // document's positions.
    static QString plainText(const QTextDocument& document);

    // The document's rich content and its RTF.
    static RtfDocument content(const QTextDocument& document);
    static QByteArray encode(const RtfDocument& content);

    // The rich content of `rtf` when it reads and its text is `plainText` exactly.
    static std::optional<RtfDocument> decodeMatching(const QByteArray& rtf, const QString& plainText);

    // `plainText` in one format and line spacing, a paragraph per line.
    static RtfDocument plainDocument(const QString& plainText, const RtfCharacterFormat& format, double lineSpacing);
};

} // namespace velmo
