/*
 * Finds the changed stretch between two texts once, in the constructor, and then moves any number
 * of selections across it. map() first limits a range to the old text, moves both ends with
 * movePosition(), and last pushes them out to grapheme boundaries of the new text.
 */
#include "TextSelectionMapping.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace velmo {

namespace {

enum class Direction { backward, forward };

// The nearest grapheme boundary of `text` at or beyond `position` in the given direction.
qsizetype graphemeBoundary(const QString& text, qsizetype position, Direction direction)
{
    if (position <= 0 || position >= text.size())
        return position;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    if (finder.isAtBoundary())
        return position;
    const qsizetype moved = direction == Direction::forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
    return moved < 0 ? position : moved;
}

} // namespace

TextSelectionMapping::TextSelectionMapping(const QString& oldText, const QString& newText)
    : m_newText(newText)
    , m_oldLength(oldText.size())
{
    const qsizetype shorter = std::min(oldText.size(), newText.size());
    const QChar* oldData = oldText.constData();
    const QChar* newData = newText.constData();
    while (m_prefix < shorter && oldData[m_prefix] == newData[m_prefix])
        ++m_prefix;
    // Counting the prefix in the limit keeps the two from overlapping: from "aa" to "aaa" the
    // prefix is 2 and the suffix stays 0.
    while (m_prefix + m_suffix < shorter
           && oldData[oldText.size() - 1 - m_suffix] == newData[newText.size() - 1 - m_suffix])
        ++m_suffix;
}

qsizetype TextSelectionMapping::movePosition(qsizetype position) const
{
    const qsizetype newLength = m_newText.size();
    qsizetype moved = position;
    // From "abcde" to "abXe" the prefix is 2 and the suffix 1: position 2 stays, 3 lies inside the
    // change and goes to its end at 3, and 5 shifts to 4.
    if (position > m_prefix)
        moved = position < m_oldLength - m_suffix ? newLength - m_suffix : position + (newLength - m_oldLength);
    return std::clamp<qsizetype>(moved, 0, newLength);
}

TextRange TextSelectionMapping::map(TextRange range) const
{
    const qsizetype location = range.location < 0 ? m_oldLength : range.location;
    const qsizetype start = std::min(location, m_oldLength);
    const qsizetype end = start + std::clamp<qsizetype>(range.length, 0, m_oldLength - start);
    const bool caret = end == start;

    qsizetype newStart = movePosition(start);
    qsizetype newEnd = movePosition(end);
    // A selection grows outwards at both ends so that it loses no part of a character, while a
    // caret only moves forward.
    newStart = graphemeBoundary(m_newText, newStart, caret ? Direction::forward : Direction::backward);
    newEnd = graphemeBoundary(m_newText, newEnd, Direction::forward);
    if (caret)
        return {newStart, 0};
    return {newStart, std::max<qsizetype>(0, newEnd - newStart)};
}

} // namespace velmo
