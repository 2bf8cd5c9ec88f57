// The title field of a reviewed or detailed recording: the 200-character cut by what a reader
// sees as one character, when "Save title" is offered, and that the field takes the stored title
// only when shown or given another recording, never while the user types.
#include "recording/views/RecordingTitleField.h"

#include "recording/views/RecordingControls.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmo;

namespace {

using Model = RecordingTitleField::Model;

QString repeated(const QString& unit, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

TEST(RecordingTitleFieldTest, CutKeepsWholeCharacters)
{
    // A family emoji (several code points joined), a flag (two regional indicators) and a letter
    // with two combining marks each count as one character.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
    const QString accented = QStringLiteral("e\u0301\u0323");
    struct Case {
        const char* name;
        QString text;
        QString kept;
    };
    const Case cases[] = {
        {"short", QStringLiteral("Demo"), QStringLiteral("Demo")},
        {"exactly the limit", repeated(QStringLiteral("a"), 200), repeated(QStringLiteral("a"), 200)},
        {"a pasted page", repeated(QStringLiteral("a"), 10000), repeated(QStringLiteral("a"), 200)},
        {"joined emoji", repeated(family, 300), repeated(family, 200)},
        {"flags", repeated(flag, 201), repeated(flag, 200)},
        {"combining marks", repeated(accented, 250), repeated(accented, 200)},
        {"a long emoji after 199 letters",
         repeated(QStringLiteral("a"), 199) + family + QStringLiteral("b"),
         repeated(QStringLiteral("a"), 199) + family},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Model::cut(c.text), c.kept) << c.name;
}

TEST(RecordingTitleFieldTest, SaveOfferedForAChangedTitleWithText)
{
    struct Case {
        const char* text;
        const char* stored;
        bool enabled;
    };
    const Case cases[] = {
        {"Demo", "Demo", false},       {"", "Demo", false},      {"   ", "Demo", false},
        {"\n\t ", "Demo", false},      {"Demo ", "Demo", true},  {"demo", "Demo", true},
        {"New", "Demo", true},         {"New", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Model::saveEnabled(QString::fromUtf8(c.text), QString::fromUtf8(c.stored)), c.enabled)
            << '"' << c.text << "\" over \"" << c.stored << '"';
}

TEST(RecordingTitleFieldTest, ResyncsOnlyWhenShownOrAnotherRecording)
{
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    Model model;
    EXPECT_EQ(model.show(first, QStringLiteral("One")), QStringLiteral("One"));
    // A redraw, and a rename that landed, leave the field alone.
    EXPECT_EQ(model.show(first, QStringLiteral("One")), std::nullopt);
    EXPECT_EQ(model.show(first, QStringLiteral("Renamed")), std::nullopt);
    EXPECT_EQ(model.show(second, QStringLiteral("Two")), QStringLiteral("Two"));
    model.forget();
    EXPECT_EQ(model.show(second, QStringLiteral("Two")), QStringLiteral("Two"));
}

TEST(RecordingTitleFieldTest, WidgetKeepsTypingAndCutsPastes)
{
    RecordingTitleField field;
    field.show();
    const QUuid id = QUuid::createUuid();
    field.showRecording(id, QStringLiteral("Demo"));
    EXPECT_EQ(field.text(), QStringLiteral("Demo"));
    EXPECT_FALSE(field.saveButton()->isEnabled());

    field.field()->selectAll();
    QTest::keyClicks(field.field(), QStringLiteral("New "));
    EXPECT_TRUE(field.saveButton()->isEnabled());
    // The stored title changing under the user (a reload) keeps what was typed.
    field.showRecording(id, QStringLiteral("Demo (renamed elsewhere)"));
    EXPECT_EQ(field.text(), QStringLiteral("New "));

    QSignalSpy saves(&field, &RecordingTitleField::saveRequested);
    QTest::keyClick(field.field(), Qt::Key_Return);
    field.saveButton()->click();
    ASSERT_EQ(saves.size(), 2);
    EXPECT_EQ(saves.at(0).at(0).toString(), QStringLiteral("New "));

    field.field()->insert(repeated(QStringLiteral("x"), 10000));
    EXPECT_EQ(field.text().size(), 200);

    // Hidden and shown again, it takes the stored title afresh.
    field.hide();
    field.show();
    field.showRecording(id, QStringLiteral("Stored"));
    EXPECT_EQ(field.text(), QStringLiteral("Stored"));
    EXPECT_FALSE(field.saveButton()->isEnabled());
}

} // namespace
