#include "NoteTaskText.h"

#include "NoteAIError.h"
#include "common/UnicodeWhiteSpace.h"
#include "store/Note.h"

#include <QSet>
#include <QTextBoundaryFinder>

namespace velmo::NoteTaskText {

void checkNote(const Note& note)
{
    if (trimmedText(note.title + note.body).isEmpty())
        throw NoteAIError(NoteAIError::Code::emptyNote);
    if (note.title.toUtf8().size() + note.body.toUtf8().size() > maximumNoteSize)
        throw NoteAIError(NoteAIError::Code::longNote);
}

qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

qsizetype scalarCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QStringList readTitles(const Json& answer, const std::function<qsizetype(const QString&)>& length)
{
    const auto invalid = [] { return NoteAIError(NoteAIError::Code::invalidResponse); };
    if (!answer.is_object())
        throw invalid();
    const auto tasks = answer.find("tasks");
    if (tasks == answer.end() || !tasks->is_array() || qsizetype(tasks->size()) > maximumTitleCount)
        throw invalid();
    QStringList titles;
    for (const Json& task : *tasks) {
        if (!task.is_string())
            throw invalid();
        QString title = QString::fromStdString(task.get<std::string>());
        if (length(title) > maximumTitleLength)
            throw invalid();
        titles.append(std::move(title));
    }
    return titles;
}

QStringList normalizedTitles(const QStringList& titles)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString& title : titles) {
        QString joined;
        bool pendingSpace = false;
        for (const char32_t c : title.toUcs4()) {
            if (isUnicodeWhiteSpace(c)) {
                pendingSpace = !joined.isEmpty();
                continue;
            }
            if (pendingSpace)
                joined += QLatin1Char(' ');
            pendingSpace = false;
            joined += QString::fromUcs4(&c, 1);
        }
        if (joined.isEmpty())
            continue;
        const QString folded = joined.toLower();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        kept.append(joined);
    }
    return kept;
}

} // namespace velmo::NoteTaskText
