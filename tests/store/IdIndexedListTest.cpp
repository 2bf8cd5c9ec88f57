#include "store/IdIndexedList.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmo::test {
namespace {

struct Record {
    QUuid id;
    int value = 0;
};

using List = IdIndexedList<Record>;

Record record(int value)
{
    return {QUuid::createUuid(), value};
}

// Every id answers the position a scan from the front finds, and ids no longer in the list
// answer -1.
void expectIndexMatchesScan(const List& list, const std::vector<QUuid>& gone)
{
    for (size_t i = 0; i < list.size(); ++i) {
        size_t first = 0;
        while (list[first].id != list[i].id)
            ++first;
        EXPECT_EQ(list.indexOf(list[i].id), qsizetype(first)) << "record " << list[i].value;
    }
    for (const QUuid& id : gone)
        EXPECT_EQ(list.indexOf(id), -1);
}

TEST(IdIndexedListTest, LookUpsFollowEveryChangeOfTheList)
{
    struct Case {
        const char* name;
        // Changes the list after its index was built; returns the ids it removed.
        std::function<std::vector<QUuid>(List&)> change;
    };
    const std::vector<Case> cases = {
        {"append",
         [](List& l) {
             l.push_back(record(9));
             return std::vector<QUuid>{};
         }},
        {"take from the middle", [](List& l) { return std::vector<QUuid>{l.take(2).id}; }},
        {"take the last", [](List& l) { return std::vector<QUuid>{l.take(l.size() - 1).id}; }},
        {"insert at the front",
         [](List& l) {
             l.insertAt(0, record(9));
             return std::vector<QUuid>{};
         }},
        {"insert past the end",
         [](List& l) {
             l.insertAt(99, record(9));
             return std::vector<QUuid>{};
         }},
        {"move down",
         [](List& l) {
             std::rotate(l.edit().begin(), l.edit().begin() + 1, l.edit().begin() + 4);
             return std::vector<QUuid>{};
         }},
        {"reverse",
         [](List& l) {
             std::reverse(l.edit().begin(), l.edit().end());
             return std::vector<QUuid>{};
         }},
        {"replace all",
         [](List& l) {
             std::vector<QUuid> gone;
             for (const Record& r : l)
                 gone.push_back(r.id);
             l = std::vector<Record>{record(7), record(8)};
             return gone;
         }},
        {"renumber in an edit",
         [](List& l) {
             const QUuid old = l[1].id;
             l.edit()[1].id = QUuid::createUuid();
             return std::vector<QUuid>{old};
         }},
        {"repeated id: the first answers",
         [](List& l) {
             l.push_back(Record{l[3].id, 9});
             l.insertAt(0, Record{l[3].id, 10});
             return std::vector<QUuid>{};
         }},
        {"a field changed in place",
         [](List& l) {
             l.item(2).value = 42;
             return std::vector<QUuid>{};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List list;
        for (int i = 0; i < 5; ++i)
            list.push_back(record(i));
        expectIndexMatchesScan(list, {});
        const std::vector<QUuid> gone = c.change(list);
        expectIndexMatchesScan(list, gone);
        // And again after a second change on the fresh index.
        list.push_back(record(100));
        list.take(0);
        expectIndexMatchesScan(list, {});
    }
}

// What shared() handed out stays as it was, whatever the list does after; the list itself
// sees its own changes, and a list that is not shared is changed in place.
TEST(IdIndexedListTest, ASharedListKeepsItsRecordsWhileTheListChanges)
{
    struct Case {
        const char* name;
        std::function<void(List&)> change;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"a field in place", [](List& l) { l.item(1).value = 20; }, {1, 20, 3}},
        {"appended", [](List& l) { l.push_back(record(4)); }, {1, 2, 3, 4}},
        {"inserted", [](List& l) { l.insertAt(0, record(0)); }, {0, 1, 2, 3}},
        {"taken", [](List& l) { l.take(0); }, {2, 3}},
        {"edited", [](List& l) { l.edit().pop_back(); }, {1, 2}},
        {"replaced", [](List& l) { l = std::vector<Record>{record(9)}; }, {9}},
        {"moved from", [](List& l) { List other = std::move(l); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List list(std::vector<Record>{record(1), record(2), record(3)});
        const std::shared_ptr<const std::vector<Record>> shared = list.shared();
        const Record* const first = &(*shared)[0];
        c.change(list);
        std::vector<int> sharedValues, values;
        for (const Record& r : *shared)
            sharedValues.push_back(r.value);
        for (const Record& r : list)
            values.push_back(r.value);
        EXPECT_EQ(sharedValues, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(&(*shared)[0], first);
        EXPECT_EQ(values, c.after);
        expectIndexMatchesScan(list, {});
    }
    // Not shared any more: changed in place, without a copy.
    List list(std::vector<Record>{record(1)});
    list.shared();
    const Record* const before = &list[0];
    list.item(0).value = 5;
    EXPECT_EQ(&list[0], before);
}

// A view holds records of the list as last announced: whatever the list lets go of since (a
// copy away from a sharer, a replacement) stays readable until the owner announces again.
TEST(IdIndexedListTest, RecordsLetGoOfStayUntilTheNextAnnouncement)
{
    const std::pair<const char*, std::function<void(List&)>> cases[] = {
        {"looked up for a change, changed nothing", [](List& l) { (void)l.item(0); }},
        {"edited", [](List& l) { l.edit().pop_back(); }},
        {"replaced", [](List& l) { l = std::vector<Record>{record(9)}; }},
        {"assigned another list", [](List& l) { l = List(std::vector<Record>{record(8)}); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        List list(std::vector<Record>{record(1), record(2)});
        std::weak_ptr<const std::vector<Record>> shown;
        {
            // A save shares the list, the view points into it, the save lands after the change.
            std::shared_ptr<const std::vector<Record>> save = list.shared();
            shown = save;
            change(list);
        }
        ASSERT_FALSE(shown.expired());
        EXPECT_EQ(shown.lock()->front().value, 1);
        EXPECT_TRUE(list.holdsRecordsLetGo());
        list.announced();
        EXPECT_TRUE(shown.expired());
        EXPECT_FALSE(list.holdsRecordsLetGo());
    }
}

} // namespace
} // namespace velmo::test
