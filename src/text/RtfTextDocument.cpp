/*
 * Converts between the RTF model and Qt's text document in both directions, with helpers for
 * weights and character formats that mirror each other. Filling walks paragraphs and runs with a
 * single cursor; reading walks blocks and their fragments and joins neighbours the model cannot
 * tell apart. No state is kept between calls.
 */
#include "RtfTextDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace velmo {

namespace {

int fontWeight(RtfWeight weight)
{
    switch (weight) {
    case RtfWeight::regular: return QFont::Normal;
    case RtfWeight::semibold: return QFont::DemiBold;
    case RtfWeight::bold: return QFont::Bold;
    }
    return QFont::Normal;
}

// Sorts by thresholds, so in-between weights fall to the step below: 650 is semibold, 500 regular
// and 900 bold. Bold is tested first because a bold weight would pass the semibold test too.
RtfWeight rtfWeight(int weight)
{
    if (weight >= QFont::Bold)
        return RtfWeight::bold;
    if (weight >= QFont::DemiBold)
        return RtfWeight::semibold;
    return RtfWeight::regular;
}

QTextCharFormat characterFormat(const RtfCharacterFormat& format)
{
    QTextCharFormat result;
    result.setFontPointSize(format.pointSize);
    result.setFontWeight(fontWeight(format.weight));
    return result;
}

RtfCharacterFormat rtfFormat(const QTextCharFormat& format, const QFont& fallback)
{
    RtfCharacterFormat result;
    // An unstated size counts as 0, so it and a stated size of 0 or less both take the default
    // font's size.
    const double size = format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : 0;
    result.pointSize = size > 0 ? size : fallback.pointSizeF();
    result.weight = rtfWeight(format.hasProperty(QTextFormat::FontWeight) ? format.fontWeight() : fallback.weight());
    return result;
}

QTextBlockFormat blockFormat(const RtfParagraph& paragraph)
{
    QTextBlockFormat format;
    // Without spacing the block keeps its default line height. `read` accepts only this height
    // type, so other kinds are not mistaken for spacing.
    if (paragraph.lineSpacing > 0)
        format.setLineHeight(paragraph.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    return format;
}

} // namespace

void RtfTextDocument::fill(QTextDocument& target, const RtfDocument& source)
{
    target.clear();
    QTextCursor cursor(&target);
    cursor.beginEditBlock();
    for (size_t i = 0; i < source.paragraphs.size(); ++i) {
        const RtfParagraph& paragraph = source.paragraphs[i];
        // A cleared document still holds one empty block, so the first paragraph reuses it;
        // inserting a block here would leave an empty one on top.
        if (i == 0) {
            cursor.setBlockFormat(blockFormat(paragraph));
            cursor.setBlockCharFormat(characterFormat(paragraph.markFormat));
        } else {
            cursor.insertBlock(blockFormat(paragraph), characterFormat(paragraph.markFormat));
        }
        for (const RtfRun& run : paragraph.runs) {
            if (!run.text.isEmpty())
                cursor.insertText(run.text, characterFormat(run.format));
        }
    }
    cursor.endEditBlock();
}

RtfDocument RtfTextDocument::read(const QTextDocument& source)
{
    RtfDocument result;
    const QFont fallback = source.defaultFont();
    for (QTextBlock block = source.begin(); block.isValid(); block = block.next()) {
        RtfParagraph paragraph;
        const QTextBlockFormat format = block.blockFormat();
        if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight && format.lineHeight() > 0)
            paragraph.lineSpacing = format.lineHeight();
        paragraph.markFormat = rtfFormat(block.charFormat(), fallback);
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            if (!part.isValid())
                continue;
            QString text = part.text();
            // Images and other objects stand in the text as one replacement character each.
            text.remove(QChar::ObjectReplacementCharacter);
            if (text.isEmpty())
                continue;
            const RtfCharacterFormat runFormat = rtfFormat(part.charFormat(), fallback);
            // Fragments also split where a dropped property changes: a red "ab" and a blue "cd" of
            // equal size and weight become one run, "abcd".
            if (!paragraph.runs.empty() && paragraph.runs.back().format == runFormat)
                paragraph.runs.back().text += text;
            else
                paragraph.runs.push_back(RtfRun{text, runFormat});
        }
        result.paragraphs.push_back(std::move(paragraph));
    }
    if (result.paragraphs.empty())
        result.paragraphs.emplace_back();
    return result;
}

} // namespace velmo
