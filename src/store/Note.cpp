/*
 * Derives the title shown for a note, and carries notes and ideas to and from JSON. For each
 * record a streaming writer sets the member names; toJson() runs that same writer to build a tree,
 * and the reader looks up the same names. A member renamed in a writer must therefore be renamed
 * in its reader too.
 */
#include "Note.h"

#include "common/JsonTreeBuilder.h"
#include "common/UnicodeWhiteSpace.h"

namespace velmo {

using namespace json;

QString trimmedText(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isUnicodeWhiteSpace(text.at(start).unicode()))
        ++start;
    while (end > start && isUnicodeWhiteSpace(text.at(end - 1).unicode()))
        --end;
    // Blank text leaves start equal to end, so the result is empty; text with nothing to trim is
    // returned without cutting a substring.
    return start == 0 && end == text.size() ? text : text.mid(start, end - start);
}

QString Note::displayTitle() const
{
    const QString trimmedTitle = trimmedText(title);
    if (!trimmedTitle.isEmpty())
        return trimmedTitle;
    qsizetype lineStart = 0;
    const qsizetype n = body.size();
    // Runs to n inclusive so that a last line without a terminator is tested too; an empty body
    // gets one pass. For "\n  Milk\r\nEggs" the break at 0 gives an empty line, and the break at 7
    // gives "Milk".
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || isUnicodeLineBreak(body.at(i).unicode())) {
            const QString line = trimmedText(body.mid(lineStart, i - lineStart));
            if (!line.isEmpty())
                return line;
            // "\r\n" is one terminator.
            if (i + 1 < n && body.at(i) == QLatin1Char('\r') && body.at(i + 1) == QLatin1Char('\n'))
                ++i;
            lineStart = i + 1;
        }
    }
    return QStringLiteral("New note");
}

void write(JsonWriter& out, const Note& n)
{
    out.beginObject();
    out.key("id");
    writeUuid(out, n.id);
    out.key("title");
    out.string(n.title);
    out.key("body");
    out.string(n.body);
    // A note without RTF has no such member at all, while RTF that is set but empty is still
    // written.
    if (n.richBody) {
        out.key("richBody");
        out.base64(*n.richBody);
    }
    out.key("createdAt");
    writeDate(out, n.createdAt);
    out.key("modifiedAt");
    writeDate(out, n.modifiedAt);
    out.endObject();
}

Json toJson(const Note& n)
{
    return tree([&](JsonWriter& w) { write(w, n); });
}

Note readNote(const Json& j, DateForm dates)
{
    Note n;
    n.id = readUuid(j, "id");
    n.title = readString(j, "title");
    n.body = readString(j, "body");
    n.richBody = readOptionalData(j, "richBody");
    n.createdAt = readDate(j, "createdAt", dates);
    n.modifiedAt = readDate(j, "modifiedAt", dates);
    return n;
}

void write(JsonWriter& out, const Idea& i)
{
    out.beginObject();
    out.key("id");
    writeUuid(out, i.id);
    out.key("title");
    out.string(i.title);
    out.key("createdAt");
    writeDate(out, i.createdAt);
    out.endObject();
}

Json toJson(const Idea& i)
{
    return tree([&](JsonWriter& w) { write(w, i); });
}

Idea readIdea(const Json& j, DateForm dates)
{
    Idea i;
    i.id = readUuid(j, "id");
    i.title = readString(j, "title");
    i.createdAt = readDate(j, "createdAt", dates);
    return i;
}

} // namespace velmo
