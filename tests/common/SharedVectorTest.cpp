/*
 * Checks that SharedVector copies on write: copies point at the same elements until one holder
 * changes, and that holder then gets elements of its own. The tests tell sharing from mere
 * equality by comparing data() addresses and calling sharesWith, since equal content alone proves
 * nothing about storage. The last test relies on the same rule across threads, where each side
 * works on its own holder.
 */
#include "common/SharedVector.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <thread>
#include <utility>
#include <vector>

using namespace velmo;

namespace {

using Texts = SharedVector<QString>;

// Each call builds new elements, so two results are equal without sharing.
Texts sample()
{
    return Texts{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
}

std::vector<QString> plain(const Texts& texts)
{
    return texts.items();
}

} // namespace

TEST(SharedVectorTest, CopiesShareTheElementsUntilOneChanges)
{
    const Texts original = sample();
    // Remembered as the identity of the storage: an unchanged address later shows that the
    // elements were neither copied nor moved.
    const QString* elements = original.data();
    const Texts copy = original;
    EXPECT_TRUE(copy.sharesWith(original));
    EXPECT_EQ(copy.data(), elements) << "a copy points at the same elements";
    EXPECT_EQ(copy, original);

    // Every way of changing a holder leaves the copies it was taken from, or gave, as they were.
    struct Case {
        const char* name;
        std::function<void(Texts&)> change;
        std::vector<QString> expected;
    };
    const std::vector<Case> cases = {
        {"element", [](Texts& t) { t.edit()[1] = QStringLiteral("B"); }, {"a", "B", "c"}},
        {"push_back", [](Texts& t) { t.push_back(QStringLiteral("d")); }, {"a", "b", "c", "d"}},
        {"emplace_back", [](Texts& t) { t.emplace_back(QStringLiteral("d")); }, {"a", "b", "c", "d"}},
        {"erase",
         [](Texts& t) {
             std::vector<QString>& v = t.edit();
             v.erase(v.begin());
         },
         {"b", "c"}},
        {"clear", [](Texts& t) { t.clear(); }, {}},
        {"assignment", [](Texts& t) { t = std::vector<QString>{QStringLiteral("z")}; }, {"z"}},
        {"move", [](Texts& t) { Texts taken = std::move(t); }, {}},
    };
    for (const Case& c : cases) {
        Texts changed = original;
        // This copy is taken from the holder about to change, so both directions are covered: the
        // source it came from and a copy it gave away.
        const Texts bystander = changed;
        c.change(changed);
        EXPECT_EQ(plain(changed), c.expected) << c.name;
        EXPECT_EQ(plain(original), plain(sample())) << c.name;
        EXPECT_EQ(plain(bystander), plain(sample())) << c.name;
        EXPECT_EQ(original.data(), elements) << c.name << ": the original keeps its own elements";
        // Holds for clear and move as well: a holder left empty must have let go of the old
        // elements.
        EXPECT_FALSE(changed.sharesWith(original)) << c.name;
        EXPECT_NE(changed, original) << c.name;
    }
}

TEST(SharedVectorTest, AHolderNobodySharesChangesInPlace)
{
    Texts only = sample();
    const QString* elements = only.data();
    // With no other holder, edit has nothing to protect, so it must write to the existing
    // elements; a needless copy would change the address.
    only.edit()[0] = QStringLiteral("A");
    EXPECT_EQ(only.data(), elements);

    // Once its copy is gone, the holder is alone again.
    {
        const Texts copy = only;
    }
    // Only the content is checked here, because growing a vector may move its elements even when
    // nobody shares them.
    only.push_back(QStringLiteral("d"));
    EXPECT_EQ(plain(only), (std::vector<QString>{"A", "b", "c", "d"}));
}

TEST(SharedVectorTest, HoldersOfEqualElementsAreEqualWhetherOrNotTheyShare)
{
    const Texts a = sample();
    const Texts b = sample();
    EXPECT_FALSE(a.sharesWith(b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, plain(b));
    EXPECT_EQ(Texts(), Texts(std::vector<QString>{}));
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Texts().size(), 0u);
    EXPECT_EQ(Texts().begin(), Texts().end());

    Texts changed = a;
    changed.edit()[2] = QStringLiteral("x");
    EXPECT_NE(changed, a);
    // The edit restores the content but not the sharing, so equality has to compare elements when
    // the addresses differ.
    changed.edit()[2] = QStringLiteral("c");
    EXPECT_EQ(changed, a) << "equal again by content, though no longer shared";
}

TEST(SharedVectorTest, AnotherThreadReadsItsCopyWhileTheOwnerChangesItsOwn)
{
    Texts owner = sample();
    std::vector<QString> seen;
    {
        // The copy is made before the thread starts, and the lambda captures it by value, so the
        // reader never touches owner itself.
        const Texts given = owner;
        std::thread reader([given, &seen] {
            for (int i = 0; i < 1000; ++i)
                seen = given.items();
        });
        for (int i = 0; i < 1000; ++i)
            owner.push_back(QString::number(i));
        // seen is written by the reader without a lock, so it may be read only after the join.
        reader.join();
    }
    EXPECT_EQ(seen, plain(sample()));
    // The 3 sample elements plus 1000 added ones.
    EXPECT_EQ(owner.size(), 1003u);
}
