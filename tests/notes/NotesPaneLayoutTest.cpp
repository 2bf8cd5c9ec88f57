#include "notes/NotesPaneLayout.h"

#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(NotesPaneGeometryTest, WidthsFollowThePaneWidth)
{
    struct Case {
        double width;
        bool wide;
        double contentWidth;
        double listWidth;
        double documentWidth;
    };
    const Case cases[] = {
        {560, true, 520, 165, 520 - 166}, // the narrowest wide pane: the list at its minimum
        {559, false, 519, 0, 519},
        {1020, true, 980, 235.2, 980 - 236.2}, // the widest content: 0.24 of it, below the 240 limit
        {3000, true, 980, 235.2, 980 - 236.2},
        {30, false, 1, 0, 1}, // never below one point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const NotesPaneGeometry g = NotesPaneGeometry::forSize(c.width, 700);
        EXPECT_EQ(g.wide, c.wide);
        EXPECT_DOUBLE_EQ(g.contentWidth, c.contentWidth);
        EXPECT_DOUBLE_EQ(g.listWidth, c.listWidth);
        EXPECT_DOUBLE_EQ(g.documentWidth, c.documentWidth);
    }
}

TEST(NotesPaneGeometryTest, PaddingsFollowThePaneHeight)
{
    struct Case {
        double height;
        double top;
        double bottom;
        double document;
    };
    const Case cases[] = {
        {400, 0, 0, 12},    {204, 0, 0, 2},      {224, 0, 0, 12},
        {600, 12, 12, 12},  {933.4, 32, 20, 12}, // from about 933 the space above stays at 32; below never passes 20
        {2000, 32, 20, 12}, {100, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const NotesPaneGeometry g = NotesPaneGeometry::forSize(800, c.height);
        EXPECT_NEAR(g.topPadding, c.top, 1e-9);
        EXPECT_NEAR(g.bottomPadding, c.bottom, 1e-9);
        EXPECT_NEAR(g.documentPadding, c.document, 1e-9);
        EXPECT_NEAR(g.documentHeight, std::max(c.height - c.top - c.bottom - 39, 0.0), 1e-9);
    }
}

TEST(NotesPaneGeometryTest, TitleHeightStaysBetweenOneLineAndAFifthOfTheDocument)
{
    EXPECT_EQ(NotesPaneGeometry::titleHeight(0, 600), 38); // empty title
    EXPECT_EQ(NotesPaneGeometry::titleHeight(26, 600), 38); // one line
    EXPECT_EQ(NotesPaneGeometry::titleHeight(52.2, 600), 65); // rounded up, plus 12
    EXPECT_EQ(NotesPaneGeometry::titleHeight(400, 600), 120); // a fifth of the document
    EXPECT_EQ(NotesPaneGeometry::titleHeight(400, 2000), 140); // never above 140
    EXPECT_EQ(NotesPaneGeometry::titleHeight(400, 100), 38); // never below 38
    EXPECT_EQ(NotesPaneGeometry::titleWrapWidth(100), 80);
    EXPECT_EQ(NotesPaneGeometry::titleWrapWidth(500), 452);
}

Note note(const QString& title, const QString& body, double modified)
{
    Note n;
    n.title = title;
    n.body = body;
    n.modifiedAt = Date(modified);
    return n;
}

QStringList titles(const std::vector<const Note*>& notes)
{
    QStringList result;
    for (const Note* n : notes)
        result.append(n->displayTitle());
    return result;
}

TEST(NoteListingTest, SearchMatchesTitleThenBodyIgnoringCaseNewestFirst)
{
    const std::vector<Note> notes{note("shopping list", "milk", 10), note("Plans", "buy a bike", 30),
                                  note("", "Untitled body line\nmore", 20), note("Equal", "", 30)};
    struct Case {
        QString search;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {"Plans", "Equal", "Untitled body line", "shopping list"}}, // equal times keep store order
        {"   \n ", {"Plans", "Equal", "Untitled body line", "shopping list"}},
        {"SHOPPING", {"shopping list"}},
        {"bike", {"Plans"}}, // only the body matches
        {"  untitled ", {"Untitled body line"}}, // the listed title of a note without one
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        EXPECT_EQ(titles(NoteListing::matchingNotes(notes, c.search)), c.expected);
    }
    EXPECT_EQ(NoteListing::emptyText(""), "No notes");
    EXPECT_EQ(NoteListing::emptyText("  "), "No matching notes");
    EXPECT_EQ(NoteListing::emptyText("x"), "No matching notes");
}

TEST(NoteListingTest, ExcerptTakes180CharactersAndFoldsEveryLineBreak)
{
    EXPECT_EQ(NoteListing::excerpt(""), "No additional text");
    EXPECT_EQ(NoteListing::excerpt("\n\n\r\n"), "");
    EXPECT_EQ(NoteListing::excerpt(QString::fromUtf16(u"a\u000Bb\u000Cc\rd\u0085e\u2028f\u2029g\n\nh")),
              "a b c d e f g h");

    QString body;
    while (body.size() < 500)
        body += QStringLiteral("line of ten\n");
    body.truncate(500);
    const QString excerpt = NoteListing::excerpt(body);
    // 180 characters with their 16 breaks gone: 164 letters and 15 joining spaces, the last
    // piece ending where the 180 characters end.
    EXPECT_EQ(excerpt, body.left(180).split('\n', Qt::SkipEmptyParts).join(' '));
    EXPECT_FALSE(excerpt.contains('\n'));

    // Characters as a person counts them: one emoji of several code units is one.
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    QString emojis;
    for (int i = 0; i < 200; ++i)
        emojis += family;
    EXPECT_EQ(NoteListing::excerpt(emojis), emojis.left(180 * family.size()));

    // A long note: its first characters are found without reading it all, also when they are
    // long in code units (a letter under 40 marks each) and end far into the text.
    QString marked;
    while (marked.size() < 20000)
        marked += QStringLiteral("e") + QString(40, QChar(0x0301));
    EXPECT_EQ(NoteListing::excerpt(marked), marked.left(180 * 41));
    const QString longNote = body + QString(300000, QLatin1Char('x'));
    EXPECT_EQ(NoteListing::excerpt(longNote), excerpt);
}

TEST(NoteListingTest, TasksCanBeDraftedFromANoteWithMoreThanBlanks)
{
    EXPECT_FALSE(NoteListing::canDraftTasks(note(" \n", "\t \n", 0)));
    EXPECT_TRUE(NoteListing::canDraftTasks(note("a", "", 0)));
    EXPECT_TRUE(NoteListing::canDraftTasks(note("", "b", 0)));
}

} // namespace
} // namespace velmo
