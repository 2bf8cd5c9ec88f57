// A list longer than a widget may be tall (Qt's 16,777,215 pixels): every row, the last
// included, can be scrolled to and is built whole inside the viewport, where a short list's
// rows stand exactly at their offsets.
#include "ui/LazyRowList.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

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

} // namespace velmo::test
