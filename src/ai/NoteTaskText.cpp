#include "NoteTaskText.h"

#include "NoteAIError.h"
#include "common/UnicodeWhiteSpace.h"
#include "store/Note.h"

#include <QSet>
#include <QTextBoundaryFinder>

namespace velmo::NoteTaskText {

namespace {

// Characters that draw nothing yet change what a title reads as: the direction overrides and
// isolates can show a title backwards, and the invisible ones hide text or make two titles
// that look alike differ.
bool isInvisibleFormat(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) // embeddings and overrides
           || (c >= 0x2066 && c <= 0x2069) // isolates
           || c == 0x200B // zero-width space
           || c == 0x2060 // word joiner
           || (c >= 0x2061 && c <= 0x2064) // invisible operators
           || (c >= 0x206A && c <= 0x206F) // deprecated format controls
           || c == 0xFEFF // zero-width no-break space
           || c == 0x180E; // Mongolian vowel separator
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// A joiner between two letters (or marks) of a word in a script that shapes its letters by
// them, as Persian and the Indic scripts do; between Latin, Greek or Cyrillic letters it
// changes nothing that shows.
bool joinsLetters(char32_t before, char32_t after)
{
    const auto wordCharacter = [](char32_t c) { return QChar::isLetter(c) || QChar::isMark(c); };
    const auto plainScript = [](char32_t c) {
        const QChar::Script script = QChar::script(c);
        return script == QChar::Script_Latin || script == QChar::Script_Greek || script == QChar::Script_Cyrillic;
    };
    return wordCharacter(before) && wordCharacter(after) && !(plainScript(before) && plainScript(after));
}

// A joiner inside an emoji sequence: after a pictograph (or its variation selector or skin
// tone) and before another.
bool joinsEmoji(char32_t before, char32_t after)
{
    const auto pictograph = [](char32_t c) { return QChar::category(c) == QChar::Symbol_Other; };
    const bool afterEmoji = pictograph(before) || before == 0xFE0F || (before >= 0x1F3FB && before <= 0x1F3FF);
    return afterEmoji && pictograph(after);
}

} // namespace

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

QString visibleTitle(const QString& title)
{
    const QList<uint> scalars = title.toUcs4();
    QString visible;
    visible.reserve(title.size());
    for (qsizetype i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        if (isUnicodeWhiteSpace(c) && (isControl(c) || isUnicodeLineBreak(c))) {
            visible += QLatin1Char(' ');
            continue;
        }
        if (isControl(c) || isInvisibleFormat(c))
            continue;
        // The joiners shape emoji sequences and the letters of many scripts; elsewhere they
        // only hide.
        if (c == 0x200C || c == 0x200D) {
            const char32_t before = i > 0 ? scalars[i - 1] : 0;
            const char32_t after = i + 1 < scalars.size() ? scalars[i + 1] : 0;
            if (!joinsLetters(before, after) && !(c == 0x200D && joinsEmoji(before, after)))
                continue;
        }
        visible += QString::fromUcs4(&c, 1);
    }
    return visible;
}

QStringList normalizedTitles(const QStringList& titles)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString& title : titles) {
        QString joined;
        bool pendingSpace = false;
        for (const char32_t c : visibleTitle(title).toUcs4()) {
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
