/*
 * Builds the RTF in one byte array: a header with three font entries, then each paragraph's
 * settings, runs and mark, and a closing brace. The helper writer appends to that same array and
 * remembers the last format across paragraphs, so a format must be written just before the text it
 * governs.
 */
#include "RtfWriter.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmo {

namespace {

// Font table entries, one per weight; bold also carries \b for readers that know no names.
int fontIndex(RtfWeight weight)
{
    switch (weight) {
    case RtfWeight::regular: return 0;
    case RtfWeight::semibold: return 1;
    case RtfWeight::bold: return 2;
    }
    return 0;
}

void appendEscaped(QByteArray& out, QStringView text)
{
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == '\\' || unit == '{' || unit == '}') {
            out += '\\';
            out += char(unit);
        } else if (unit == '\t') {
            out += "\\tab ";
        } else if (unit == QChar::LineSeparator || unit == '\n' || unit == '\r') {
            out += "\\line ";
        } else if (unit < 0x20) {
            continue;
        } else if (unit < 0x7F) {
            out += char(unit);
        } else {
            // \uN takes a signed 16-bit number; \uc0 says no stand-in character follows.
            out += "\\u";
            out += QByteArray::number(int(qint16(unit)));
            out += ' ';
        }
    }
}

// Drops the characters that would end or nest a font entry, then escapes the rest; a name with
// nothing left becomes Sans.
QByteArray fontName(const QString& family)
{
    QString clean = family;
    clean.removeIf([](QChar c) {
        return c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char('\\');
    });
    clean = clean.trimmed();
    if (clean.isEmpty())
        clean = QStringLiteral("Sans");
    QByteArray out;
    appendEscaped(out, clean);
    return out;
}

class Writer {
public:
    explicit Writer(QByteArray& out) : m_out(out) {}

    void format(const RtfCharacterFormat& format)
    {
        if (m_current && *m_current == format)
            return;
        // RTF counts sizes in half points, so 11.5 becomes \fs23; the clamp keeps the number
        // between 1 and 3276.
        const int halfPoints = std::clamp(int(std::lround(format.pointSize * 2)), 1, 2 * 1638);
        m_out += "\\f" + QByteArray::number(fontIndex(format.weight));
        m_out += format.weight == RtfWeight::bold ? "\\b" : "\\b0";
        m_out += "\\fs" + QByteArray::number(halfPoints) + ' ';
        m_current = format;
    }

private:
    QByteArray& m_out;
    std::optional<RtfCharacterFormat> m_current;
};

} // namespace

QByteArray RtfWriter::write(const RtfDocument& document, const QString& fontFamily)
{
    const QByteArray family = fontName(fontFamily);
    QByteArray out;
    out.reserve(256 + qsizetype(document.paragraphs.size()) * 32);
    out += "{\\rtf1\\ansi\\ansicpg1252\\uc0\\deff0\n{\\fonttbl";
    out += "\\f0\\fnil\\fcharset0 " + family + ';';
    out += "\\f1\\fnil\\fcharset0 " + family + " Semibold;";
    out += "\\f2\\fnil\\fcharset0 " + family + " Bold;}\n";
    Writer writer(out);
    for (size_t i = 0; i < document.paragraphs.size(); ++i) {
        const RtfParagraph& paragraph = document.paragraphs[i];
        // \pard clears the previous paragraph's line spacing, so a paragraph without any needs no
        // word for it. Character formats survive it, which keeps the writer's remembered format
        // valid.
        out += "\\pard";
        const int twips = std::clamp(int(std::lround(paragraph.lineSpacing * 20)), 0, 20 * 1000);
        if (twips > 0)
            out += "\\slleading" + QByteArray::number(twips);
        out += ' ';
        for (const RtfRun& run : paragraph.runs) {
            if (run.text.isEmpty())
                continue;
            writer.format(run.format);
            appendEscaped(out, run.text);
        }
        writer.format(paragraph.markFormat);
        // Separates paragraphs rather than ending each one: two paragraphs get a single \par,
        // written after the mark's format is set.
        if (i + 1 < document.paragraphs.size())
            out += "\\par\n";
    }
    out += "}\n";
    return out;
}

} // namespace velmo
