/*
 * Joins run texts in order: a paragraph's own text keeps U+2028, while the document's plain text
 * turns it into the line feed that also separates paragraphs.
 */
#include "RtfDocument.h"

namespace velmo {

QString RtfParagraph::text() const
{
    QString text;
    for (const RtfRun& run : runs)
        text += run.text;
    return text;
}

QString RtfDocument::plainText() const
{
    QString text;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        for (const RtfRun& run : paragraphs[i].runs)
            text += run.text;
    }
    text.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    return text;
}

} // namespace velmo
