#pragma once

#include "common/Date.h"
#include "recording/CloudRecording.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace velmo {

class CloudRecordingCard;
class LazyRowList;
class RecordingButton;
class RecordingCloudLibrary;
class RecordingPublication;
class RecordingReview;
class RecordingSetup;
class RecordingStudioSession;
class RecordingTake;

// The cloud library of the Recordings page: "Cloud recordings" with the number of recordings,
// the search, the filter chips, the loading placeholder or the empty state, and the grid of
// cards. The grid has as many columns as fit at 260 pixels and builds only the rows near the
// viewport (a library of a thousand entries costs a screenful of cards); a card's thumbnail is
// asked for only while the card stands in the viewport. The expiry texts follow a 30-second
// clock that updates the cards in place. The search and the filter are the page's and live as
// long as the page.
class CloudLibrarySection : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // The page's "Delete recording?" question, asked beside `asking`.
        std::function<void(const CloudRecording&, QWidget* asking)> askDelete;
        // The current time; the system's clock by default.
        std::function<Date()> now;
    };

    // What the section shows and acts on.
    struct Parts {
        RecordingCloudLibrary& cloud;
        RecordingPublication& publication;
        RecordingSetup& setup;
        RecordingReview& review;
        RecordingTake& take;
        RecordingStudioSession& studio;
        // Closes the page's preview, before "Create a recording" opens the setup card.
        std::function<void()> closePreview;
    };

    CloudLibrarySection(Parts parts, Services services, QWidget* parent = nullptr);
    ~CloudLibrarySection() override;

    const QString& query() const { return m_query; }
    const QString& filter() const { return m_filter; }
    void setQuery(const QString& query);
    void setFilter(const QString& filter);

    // The cards built now, in the grid's order.
    std::vector<CloudRecordingCard*> cards() const;
    int columns() const { return m_columns; }
    LazyRowList* grid() const { return m_grid; }
    // The 30-second clock's step, as its timer runs it.
    void tick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshGrid();
    void arrangeHeader();
    // Tells each built card whether it stands in the viewport, on the next turn of the loop.
    void scheduleViewCheck();
    void checkView();
    QWidget* makeRow(size_t row);
    void updateRow(QWidget* row, size_t index);
    void dropRow(QWidget* row);
    void findScrollArea();

    Parts m_parts;
    Services m_services;
    QString m_query;
    QString m_filter;
    Date m_now;
    std::vector<size_t> m_visible;
    int m_columns = 1;
    int m_gridWidth = 0;
    bool m_shown = false;
    bool m_viewCheckPending = false;

    QVBoxLayout* m_column = nullptr;
    QBoxLayout* m_header = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_badge = nullptr;
    QWidget* m_search = nullptr;
    QLineEdit* m_searchField = nullptr;
    QAbstractButton* m_clearSearch = nullptr;
    QWidget* m_chips = nullptr;
    QButtonGroup* m_chipGroup = nullptr;
    QWidget* m_placeholder = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptySentence = nullptr;
    RecordingButton* m_clearFilters = nullptr;
    RecordingButton* m_create = nullptr;
    LazyRowList* m_grid = nullptr;
    QPointer<QScrollArea> m_area;
    QTimer m_tick;
};

} // namespace velmo
