/*
 * Moves a note body between the editor's text document, the rich content model, RTF bytes and a
 * plain string. On saving, content() feeds encode(); on loading, decodeMatching() gives the model
 * back or nothing, and plainDocument() builds one from text alone.
 */
#include "NoteRichText.h"

#include "text/RtfReader.h"
#include "text/RtfTextDocument.h"
#include "text/RtfWriter.h"

#include <QStringList>
#include <QTextDocument>

namespace velmo {

QString NoteRichText::plainText(const QTextDocument& document)
{
    // The raw text keeps no-break spaces, which toPlainText() would turn into ordinary spaces.
    QString text = document.toRawText();
    for (QChar& character : text)
        if (character == QChar::ParagraphSeparator || character == QChar::LineSeparator)
            character = QLatin1Char('\n');
    return text;
}

RtfDocument NoteRichText::content(const QTextDocument& document)
{
    return RtfTextDocument::read(document);
}

QByteArray NoteRichText::encode(const RtfDocument& content)
{
    return RtfWriter::write(content);
}

std::optional<RtfDocument> NoteRichText::decodeMatching(const QByteArray& rtf, const QString& plainText)
{
    std::optional<RtfDocument> decoded = RtfReader::read(rtf);
    if (!decoded || decoded->plainText() != plainText)
        return std::nullopt;
    return decoded;
}

RtfDocument NoteRichText::plainDocument(const QString& plainText, const RtfCharacterFormat& format, double lineSpacing)
{
    RtfDocument document;
    for (const QString& line : plainText.split(QLatin1Char('\n'))) {
        RtfParagraph paragraph;
        // An empty line becomes a paragraph without runs that keeps its format in markFormat:
        // "a\n\nb" gives three paragraphs, and an empty text gives one.
        if (!line.isEmpty())
            paragraph.runs.push_back(RtfRun{line, format});
        paragraph.markFormat = format;
        paragraph.lineSpacing = lineSpacing;
        document.paragraphs.push_back(std::move(paragraph));
    }
    return document;
}

} // namespace velmo
