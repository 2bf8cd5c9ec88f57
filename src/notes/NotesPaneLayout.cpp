/*
 * Computes the sizes of the notes pane and the rows of its note list, as plain functions that keep
 * no state between calls. The geometry is derived in one pass, where the content width decides the
 * layout and the list width then decides what is left for the document. The listing functions
 * filter and sort the notes and shorten their bodies.
 */
#include "NotesPaneLayout.h"

#include "common/UnicodeWhiteSpace.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace velmo {

NotesPaneGeometry NotesPaneGeometry::forSize(double width, double height)
{
    NotesPaneGeometry g;
    // A width of 600 gives a column of 560, which is wide; 0.24 of it is 134.4, so the list takes
    // its minimum of 165 and the document gets 560 - 166 = 394.
    g.contentWidth = std::min(std::max(width - 40, 1.0), 980.0);
    g.wide = g.contentWidth >= wideFrom;
    g.listWidth = g.wide ? std::min(std::max(0.24 * g.contentWidth, 165.0), 240.0) : 0;
    g.topPadding = std::min(std::max((height - 400) * 0.06, 0.0), 32.0);
    g.bottomPadding = std::min(g.topPadding, 20.0);
    g.documentPadding = std::min(std::max((height - 200) * 0.5, 2.0), 12.0);
    g.documentWidth = g.wide ? g.contentWidth - (g.listWidth + 1) : g.contentWidth;
    g.documentHeight = std::max(height - g.topPadding - g.bottomPadding - (toolbarHeight + 1), 0.0);
    return g;
}

double NotesPaneGeometry::titleHeight(double measuredHeight, double documentHeight)
{
    const double t = std::ceil(measuredHeight);
    // The upper limit is itself at least 38, so it cannot fall below the minimum in a short
    // document. With a document height of 600 the limit is 120: a title measured at 50 gets 62,
    // one measured at 200 gets 120.
    return std::min(std::max(t + 12, 38.0), std::min(std::max(0.2 * documentHeight, 38.0), 140.0));
}

double NotesPaneGeometry::titleWrapWidth(double documentWidth)
{
    return std::max(documentWidth - 48, 80.0);
}

namespace NoteListing {

std::vector<const Note*> matchingNotes(const std::vector<Note>& notes, const QString& search)
{
    const QString query = trimmedText(search);
    std::vector<const Note*> kept;
    kept.reserve(notes.size());
    for (const Note& note : notes) {
        // The result points into `notes`, so it holds only while that vector lives and is not
        // changed.
        if (query.isEmpty() || note.displayTitle().contains(query, Qt::CaseInsensitive)
            || note.body.contains(query, Qt::CaseInsensitive))
            kept.push_back(&note);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Note* a, const Note* b) { return a->modifiedAt > b->modifiedAt; });
    return kept;
}

QString emptyText(const QString& search)
{
    return search.isEmpty() ? QStringLiteral("No notes") : QStringLiteral("No matching notes");
}

QString excerpt(const QString& body)
{
    if (body.isEmpty())
        return QStringLiteral("No additional text");
    constexpr int characters = 180;
    // The end of the first 180 characters as the reader counts them (graphemes). The finder
    // analyses all the text it is given, and a note may be megabytes long: it is given a head of
    // the text first, whose boundaries before its last character are those of the whole text.
    const auto endOfCharacters = [&](QStringView text) -> std::optional<qsizetype> {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.data(), text.size());
        qsizetype end = 0;
        for (int count = 0; count < characters; ++count) {
            // Reaching the end of a shortened head proves nothing, since the cut may split a
            // grapheme; the empty result sends the caller on to the whole body. For the whole body
            // it means that everything fits.
            if (graphemes.toNextBoundary() < 0 || graphemes.position() >= text.size())
                return text.size() == body.size() ? std::optional<qsizetype>(body.size()) : std::nullopt;
            end = graphemes.position();
        }
        return end;
    };
    constexpr qsizetype headLength = 4096;
    std::optional<qsizetype> end;
    if (body.size() > headLength)
        end = endOfCharacters(QStringView(body).left(headLength));
    if (!end)
        end = endOfCharacters(body);
    const QString head = body.left(*end);
    QStringList pieces;
    qsizetype start = 0;
    // The loop goes one step past the last character to add the final piece. Empty pieces are
    // skipped, so "a\r\n\nb" becomes "a b".
    for (qsizetype i = 0; i <= head.size(); ++i) {
        if (i == head.size() || isUnicodeLineBreak(head.at(i).unicode())) {
            if (i > start)
                pieces.append(head.mid(start, i - start));
            start = i + 1;
        }
    }
    return pieces.join(QLatin1Char(' '));
}

bool canDraftTasks(const Note& note)
{
    return !trimmedText(note.title + note.body).isEmpty();
}

} // namespace NoteListing

} // namespace velmo
