// A list longer than a widget may be tall (Qt's 16,777,215 pixels): every row, the last
// included, can be scrolled to and is built whole inside the viewport, where a short list's
// rows stand exactly at their offsets.
#include "ui/LazyRowList.h"

#include <QApplication>
#include <QPointer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace velmo::test {

namespace {

struct ListInArea {
    explicit ListInArea(size_t count, int rowHeight)
    {
        area.resize(400, 300);
        area.setWidgetResizable(true);
        list = new LazyRowList;
        area.setWidget(list);
        list->setMaker([this](size_t index) {
            auto* row = new QLabel(QString::number(index), list);
            row->setProperty("index", qulonglong(index));
            return row;
        });
        std::vector<LazyRowList::Entry> entries;
        for (size_t i = 0; i < count; ++i)
            entries.push_back({QString::number(i), rowHeight});
        area.show();
        list->setEntries(std::move(entries));
        QApplication::processEvents();
    }

    // Hidden while still whole: the window's going away tells the list nothing half made.
    ~ListInArea() { area.hide(); }

    // The built rows that stand inside the viewport, by index, with where they stand there.
    std::vector<std::pair<size_t, QRect>> inView() const
    {
        std::vector<std::pair<size_t, QRect>> shown;
        for (const LazyRowList::Built& built : list->built()) {
            const QRect r(built.row->mapTo(area.viewport(), QPoint()), built.row->size());
            if (r.intersects(area.viewport()->rect()))
                shown.emplace_back(built.index, r);
        }
        return shown;
    }

    QScrollArea area;
    LazyRowList* list = nullptr;
};

} // namespace

TEST(LazyRowListTest, EveryRowIsReachedPastTheWidgetHeightLimit)
{
    struct Case {
        const char* name;
        size_t count;
        int rowHeight;
    };
    // 250 × 100 = 25,000 pixels; 240,000 × 100 = 24,000,000, past the limit.
    for (const Case c : {Case{"a short list", 250, 100}, Case{"a list of years", 240000, 100}}) {
        SCOPED_TRACE(c.name);
        ListInArea l(c.count, c.rowHeight);
        EXPECT_LE(l.list->height(), QWIDGETSIZE_MAX);
        QScrollBar* bar = l.area.verticalScrollBar();

        for (const size_t wanted : {size_t(0), c.count / 2, c.count - 1}) {
            QWidget* row = l.list->reveal(wanted);
            QApplication::processEvents();
            ASSERT_NE(row, nullptr) << wanted;
            const QRect r(row->mapTo(l.area.viewport(), QPoint()), row->size());
            EXPECT_TRUE(l.area.viewport()->rect().contains(r)) << wanted << " stands at " << r.y();
        }

        // At the end of the scroll range the last row is the last in view, whole.
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        const auto shown = l.inView();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().first, c.count - 1);
        EXPECT_LE(shown.back().second.bottom(), l.area.viewport()->height() - 1);
        // The rows in view follow each other without gaps or overlaps.
        for (size_t i = 1; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].first, shown[i - 1].first + 1);
            EXPECT_EQ(shown[i].second.top(), shown[i - 1].second.top() + c.rowHeight);
        }
        // A short list's rows stand at their own offsets.
        if (c.count * size_t(c.rowHeight) < size_t(LazyRowList::heightLimit)) {
            for (const LazyRowList::Built& built : l.list->built()) {
                EXPECT_EQ(built.row->y(), l.list->offsetOf(built.index));
            }
        }
        EXPECT_LT(l.list->built().size(), size_t(40)) << "only the rows near the view are built";
    }
}

// A list given heights alone names the keys of the rows it builds, and nothing else, and finds
// a built row's entry again where the owner says it went: the row itself stays (a take listed
// above it moves it down one place), and a row whose entry went is let go.
TEST(LazyRowListTest, HeightsAloneKeepBuiltRowsByTheirKeys)
{
    QScrollArea area;
    area.resize(400, 300);
    area.setWidgetResizable(true);
    auto* list = new LazyRowList;
    area.setWidget(list);
    std::vector<int> keys(200000);
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = int(i);
    size_t keysAsked = 0;
    list->setMaker([list](size_t index) { return new QLabel(QString::number(index), list); });
    const auto keyOf = [&](size_t index) {
        ++keysAsked;
        return QString::number(keys[index]);
    };
    const auto locate = [&](const QString& key, size_t) -> std::optional<size_t> {
        const auto found = std::find(keys.begin(), keys.end(), key.toInt());
        return found == keys.end() ? std::nullopt : std::optional<size_t>(size_t(found - keys.begin()));
    };
    area.show();
    list->setHeights(std::vector<int>(keys.size(), 40), keyOf, locate);
    QApplication::processEvents();
    ASSERT_EQ(list->count(), keys.size());
    ASSERT_FALSE(list->built().empty());
    EXPECT_LT(keysAsked, size_t(1000)) << "keys are made for the rows built, not every entry";
    const QPointer<QWidget> first = list->rowAt(0);
    QWidget* second = list->rowAt(1);
    ASSERT_TRUE(first && second);

    // A new entry above every other, and the first one gone.
    keys.insert(keys.begin(), -1);
    keys.erase(keys.begin() + 1);
    keys.insert(keys.begin() + 1, -2);
    list->setHeights(std::vector<int>(keys.size(), 40), keyOf, locate);
    QApplication::processEvents();
    EXPECT_EQ(list->rowAt(2), second) << "the row of entry 1 is kept, two places down";
    EXPECT_TRUE(!first || first->isHidden()) << "the row of the entry that went is let go";
    EXPECT_EQ(list->indexOf(QStringLiteral("1")), std::optional<size_t>(2));
    area.hide();
}

} // namespace velmo::test
