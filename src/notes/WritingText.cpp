/*
 * Applies the checklist and title rules to plain strings, sharing one definition of a line break
 * with the rest of the program and counting characters by grapheme boundaries.
 */
#include "WritingText.h"

#include "common/UnicodeWhiteSpace.h"

#include <QTextBoundaryFinder>

namespace velmo {

const QString WritingText::openBox = QStringLiteral("\u2610 ");
const QString WritingText::checkedBox = QStringLiteral("\u2611 ");

bool WritingText::isLineBreak(QChar character)
{
    return isUnicodeLineBreak(character.unicode());
}

WritingText::ReturnAction WritingText::returnAction(const QString& line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isLineBreak(line[begin]))
        ++begin;
    while (end > begin && isLineBreak(line[end - 1]))
        --end;
    const QString trimmed = line.mid(begin, end - begin);
    // The space belongs to the marker, so a box without one after it is ordinary text.
    if (!trimmed.startsWith(openBox) && !trimmed.startsWith(checkedBox))
        return ReturnAction::ordinary;
    // The box and its space count as two: "☐ " ends the list, while "☐ a" has three and continues
    // it.
    return graphemeCount(trimmed) < 3 ? ReturnAction::endList : ReturnAction::continueList;
}

QString WritingText::singleLine(const QString& text)
{
    QString result = text;
    for (QChar& character : result)
        if (isLineBreak(character))
            character = QLatin1Char(' ');
    return result;
}

qsizetype WritingText::graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

} // namespace velmo
