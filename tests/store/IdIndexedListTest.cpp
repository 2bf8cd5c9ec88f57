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

} // namespace
} // namespace velmo::test
