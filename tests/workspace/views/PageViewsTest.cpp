/*
 * Checks the registry of workspace sections, where a section's record is added in one call, its
 * content maker may come in another, and either may come first. The tests read the registry back
 * in two ways, as the ordered list of ids and as the text of a label built by the stored maker, so
 * they can tell which maker is in force. Each test fills a registry of its own.
 */
#include "FakeViewContext.h"

#include "ui/PageViews.h"

#include <QLabel>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace velmo::test {

namespace {

QStringList sectionNamesOf(const PageViews& pages)
{
    QStringList names;
    for (const WorkspaceSectionRecord& record : pages.sections())
        names << rawValue(record.id);
    return names;
}

// A maker whose content says who made it.
PageViews::Maker makerSaying(const char* text)
{
    // The lambda captures the pointer, not the characters, so the text must outlive the maker; the
    // string literals passed here do.
    return [text](ViewContext&, QWidget* parent) { return new QLabel(QString::fromLatin1(text), parent); };
}

class PageViewsTest : public ViewContextFixture {
protected:
    void SetUp() override { makeViews(); }

    // Null text stands for no content: a null widget from makeSection fails the cast just as a
    // widget of another type does.
    QString madeText(const PageViews& pages, WorkspaceSection section)
    {
        // Made without a parent, so the unique_ptr is the only owner and deletes the widget on
        // return.
        std::unique_ptr<QWidget> made(pages.makeSection(section, shell->views, nullptr));
        auto* label = qobject_cast<QLabel*>(made.get());
        return label ? label->text() : QString();
    }
};

} // namespace

TEST_F(PageViewsTest, SectionsStandInTheirOrderWhoeverRegistersThemFirst)
{
    PageViews pages;
    pages.addSection({.id = WorkspaceSection::recordings, .title = QStringLiteral("Recordings"), .order = 30});
    pages.addSection({.id = WorkspaceSection::tasks, .title = QStringLiteral("Tasks"), .order = 0});
    pages.addSection({.id = WorkspaceSection::calendar, .title = QStringLiteral("Calendar"), .order = 20});
    pages.addSection({.id = WorkspaceSection::notes, .title = QStringLiteral("Notes"), .order = 10});
    // A tie keeps the order of registration.
    static constexpr WorkspaceSection drafts{QLatin1StringView("drafts")};
    // Notes already holds order 10, so drafts lands behind it and still ahead of calendar at 20.
    pages.addSection({.id = drafts, .title = QStringLiteral("Drafts"), .order = 10});
    EXPECT_EQ(sectionNamesOf(pages), (QStringList{"tasks", "notes", "drafts", "calendar", "recordings"}));

    // Found again by the saved name, only when registered.
    EXPECT_EQ(pages.sectionNamed(QStringLiteral("drafts")), drafts);
    EXPECT_EQ(pages.sectionNamed(QStringLiteral("calendar")), WorkspaceSection::calendar);
    // The lookup is case-sensitive: the title's spelling is not the id.
    EXPECT_FALSE(pages.sectionNamed(QStringLiteral("Calendar")));
    EXPECT_FALSE(pages.sectionNamed(QStringLiteral("studio")));
    EXPECT_EQ(pages.section(WorkspaceSection::notes)->title, "Notes");
}

TEST_F(PageViewsTest, ContentGivenBeforeOrAfterItsRecordIsKept)
{
    PageViews pages;
    // Before the record: kept until it comes.
    pages.setSection(WorkspaceSection::recordings, makerSaying("early"));
    EXPECT_EQ(pages.section(WorkspaceSection::recordings), nullptr);
    EXPECT_EQ(madeText(pages, WorkspaceSection::recordings), QString());
    pages.addSection({.id = WorkspaceSection::recordings, .title = QStringLiteral("Recordings"), .order = 30});
    EXPECT_EQ(madeText(pages, WorkspaceSection::recordings), "early");

    // After it: replaces the record's content.
    pages.addSection({.id = WorkspaceSection::notes, .order = 10, .maker = makerSaying("first")});
    pages.setSection(WorkspaceSection::notes, makerSaying("second"));
    EXPECT_EQ(madeText(pages, WorkspaceSection::notes), "second");

    // A record registered again replaces the first, keeping its content when it brings none.
    pages.addSection({.id = WorkspaceSection::notes, .title = QStringLiteral("Notes"), .order = 40});
    EXPECT_EQ(madeText(pages, WorkspaceSection::notes), "second");
    EXPECT_EQ(sectionNamesOf(pages), (QStringList{"recordings", "notes"}));
    pages.addSection({.id = WorkspaceSection::notes, .order = 40, .maker = makerSaying("third")});
    EXPECT_EQ(madeText(pages, WorkspaceSection::notes), "third");
    EXPECT_EQ(pages.sections().size(), 2u);
}

} // namespace velmo::test
