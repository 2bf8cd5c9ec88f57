/*
 * Shows the cloud library as a section of the page: a heading with a count, a search, filter
 * chips, a place for loading or empty states, and a grid of cards. State flows one way, through
 * refresh: it reads the models, computes m_visible as indices into the cloud list and gives the
 * grid its rows, which LazyRowList builds, updates and drops through makeRow, updateRow and
 * dropRow. Between refreshes a timer keeps the times current, and a deferred check tells each
 * built card whether it is in the scroll area's viewport. Model changes are ignored while the
 * section is hidden; showing it refreshes everything.
 */
#include "CloudLibrarySection.h"

#include "CloudRecordingCard.h"

#include "platform/Clock.h"
#include "recording/RecordingCloudLibrary.h"
#include "recording/RecordingReview.h"
#include "recording/RecordingSetup.h"
#include "recording/RecordingStudioSession.h"
#include "recording/RecordingTake.h"
#include "recording/views/RecordingControls.h"
#include "recording/views/RecordingPageModels.h"
#include "ui/DashboardControls.h"
#include "ui/LazyRowList.h"
#include "ui/SymbolImage.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmo {

namespace {

constexpr int tickMilliseconds = 30'000;

// Starts from the palette's text colour, so a low opacity darkens a light background slightly and
// lightens a dark one.
QColor libraryTint(const QWidget& widget, double opacity)
{
    QColor color = widget.palette().color(QPalette::WindowText);
    color.setAlphaF(float(opacity));
    return color;
}

// A row of the grid: its cards side by side, each as wide as a column.
class CardRow : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<CloudRecordingCard*> cards;
    int columns = 1;

    void arrange()
    {
        // Divides by the number of columns, not of cards, so a last row with fewer cards keeps
        // them at column width. Three columns have two gaps between them; what remains is split in
        // three, and pixels left over by the integer division stay at the right edge. The bounds
        // keep the divisor and the width at 1 or more.
        const int cell = std::max((width() - (columns - 1) * CloudLibraryModel::columnGap) / std::max(columns, 1), 1);
        for (size_t index = 0; index < cards.size(); ++index) {
            const QRect frame(int(index) * (cell + CloudLibraryModel::columnGap), 0, cell, height());
            // An unchanged frame is skipped, so arranging a row again costs its cards nothing.
            if (cards[index]->geometry() != frame)
                cards[index]->setGeometry(frame);
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        arrange();
    }
};

// The empty state's box: a faint fill and a dashed outline.
class EmptyBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Half a pixel inwards on each side, so that the one-pixel outline lies wholly inside the
        // widget and is not clipped at its edges.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.fillPath(shape, libraryTint(*this, 0.018));
        QPen pen(libraryTint(*this, 0.08), 1);
        // Dash lengths count in pen widths; with a width of 1 these are five pixels drawn and five
        // left out.
        pen.setDashPattern({5, 5});
        painter.setPen(pen);
        painter.drawPath(shape);
    }
};

// Joins the ids of one row's recordings, so another recording, another order or another column
// count gives another key. With five visible recordings in two columns, the third key holds a
// single id.
QString rowKey(const std::vector<CloudRecording>& library, const std::vector<size_t>& visible, size_t first,
               size_t count)
{
    QString key;
    for (size_t index = first; index < first + count && index < visible.size(); ++index)
        key += library[visible[index]].id.toString(QUuid::WithoutBraces);
    return key;
}

} // namespace

// Builds each fixed widget once; refresh later fills, shows or hides them. Nothing is read from
// the cloud list here, as the first content comes with showEvent.
CloudLibrarySection::CloudLibrarySection(Parts parts, Services services, QWidget* parent)
    : QWidget(parent)
    , m_parts(std::move(parts))
    , m_services(std::move(services))
    , m_filter(CloudLibraryModel::allFilter)
{
    setObjectName(QStringLiteral("cloudLibrary"));
    // A caller can supply its own time source; without one the system clock is used. Each time
    // shown and each expiry filter goes through this function.
    if (!m_services.now)
        m_services.now = [] { return Clock::system().now(); };
    m_now = m_services.now();

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 8, 0, 0);
    m_column->setSpacing(20);

    // The heading with its count, and the search.
    m_header = new QBoxLayout(QBoxLayout::LeftToRight);
    m_header->setSpacing(18);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(9);
    m_heading = new QLabel(QStringLiteral("Cloud recordings"), this);
    m_heading->setFont(DashboardControls::sizedFont(font(), 17, QFont::DemiBold));
    heading->addWidget(m_heading);
    m_badge = new QLabel(this);
    m_badge->setFont(DashboardControls::sizedFont(font(), 11, QFont::Medium));
    m_badge->setForegroundRole(QPalette::PlaceholderText);
    m_badge->setContentsMargins(7, 3, 7, 3);
    m_badge->setStyleSheet(
        QStringLiteral("border-radius: 8px; color: %1; background: %2;")
            .arg(palette().color(QPalette::PlaceholderText).name(), libraryTint(*this, 0.07).name(QColor::HexArgb)));
    heading->addWidget(m_badge);
    m_header->addLayout(heading);
    m_header->addStretch(1);

    m_search = new QWidget(this);
    auto* search = new QHBoxLayout(m_search);
    search->setContentsMargins(0, 0, 0, 0);
    search->setSpacing(9);
    auto* glass = new QLabel(m_search);
    glass->setPixmap(SymbolImage::pixmap(QStringLiteral("magnifyingglass"), QSize(14, 14),
                                         palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    search->addWidget(glass);
    m_searchField = DashboardControls::plainField(QStringLiteral("Search recordings"),
                                                  QStringLiteral("Search recordings"), 13, m_search);
    m_searchField->setMinimumWidth(200);
    search->addWidget(m_searchField, 1);
    auto* clear = new QToolButton(m_search);
    clear->setAutoRaise(true);
    clear->setFixedSize(22, 22);
    clear->setIcon(QIcon(SymbolImage::pixmap(QStringLiteral("xmark.circle.fill"), QSize(14, 14),
                                             palette().color(QPalette::PlaceholderText), devicePixelRatioF())));
    clear->setAccessibleName(QStringLiteral("Clear search"));
    clear->setToolTip(QStringLiteral("Clear search"));
    m_clearSearch = clear;
    search->addWidget(clear);
    m_header->addWidget(m_search);
    m_column->addLayout(m_header);
    // textEdited reports only what the user types. With textChanged, the setText in refresh would
    // come back here as a new query.
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& text) { setQuery(text); });
    connect(clear, &QAbstractButton::clicked, this, [this] { setQuery(QString()); });

    // The chips: one is always chosen; choosing it again keeps it.
    m_chips = new QWidget(this);
    m_chips->setAccessibleName(QStringLiteral("Filter recordings"));
    auto* chips = new QHBoxLayout(m_chips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    m_chipGroup = new QButtonGroup(this);
    m_chipGroup->setExclusive(true);
    for (const CloudLibraryModel::FilterOption& option : CloudLibraryModel::filterOptions()) {
        auto* chip = new QPushButton(option.label, m_chips);
        chip->setCheckable(true);
        chip->setFlat(true);
        chip->setAccessibleName(option.label);
        // refresh reads this property to find the chip that belongs to the current filter.
        chip->setProperty("filter", option.value);
        chip->setCursor(Qt::PointingHandCursor);
        chips->addWidget(chip);
        m_chipGroup->addButton(chip);
        // Toggled, not clicked: a screen reader's Toggle action checks the chip without a click.
        connect(chip, &QAbstractButton::toggled, this, [this, value = option.value](bool checked) {
            // refresh checks chips itself, which raises toggled as well. By then m_filter already
            // has the chip's value, so this test keeps it from starting a refresh inside a
            // refresh.
            if (checked && m_filter != value)
                setFilter(value);
        });
    }
    chips->addStretch(1);
    m_column->addWidget(m_chips);

    // The status place: the placeholder while a first load runs, or the empty state.
    m_placeholder = new QWidget(this);
    m_placeholder->setMinimumHeight(150);
    auto* loading = new QVBoxLayout(m_placeholder);
    loading->addStretch(1);
    auto* busy = new QProgressBar(m_placeholder);
    // An empty range makes Qt show a busy indicator without a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(160);
    busy->setAccessibleName(QStringLiteral("Loading your library\u2026"));
    loading->addWidget(busy, 0, Qt::AlignHCenter);
    auto* loadingText = new QLabel(QStringLiteral("Loading your library\u2026"), m_placeholder);
    loadingText->setForegroundRole(QPalette::PlaceholderText);
    loading->addWidget(loadingText, 0, Qt::AlignHCenter);
    loading->addStretch(1);
    m_column->addWidget(m_placeholder);

    m_empty = new EmptyBox(this);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(20, 28, 20, 28);
    empty->setSpacing(12);
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setFixedSize(54, 48);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyIcon->setStyleSheet(
        QStringLiteral("border-radius: 12px; background: %1;").arg(libraryTint(*this, 0.04).name(QColor::HexArgb)));
    empty->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setFont(DashboardControls::sizedFont(font(), 15, QFont::Medium));
    empty->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    m_emptySentence = new QLabel(m_empty);
    m_emptySentence->setFont(DashboardControls::sizedFont(font(), 12));
    m_emptySentence->setForegroundRole(QPalette::PlaceholderText);
    m_emptySentence->setAlignment(Qt::AlignHCenter);
    m_emptySentence->setWordWrap(true);
    empty->addWidget(m_emptySentence);
    m_clearFilters = new RecordingButton(QStringLiteral("Clear filters"), QString(), false, false, m_empty);
    m_clearFilters->setAccessibleName(QStringLiteral("Clear filters"));
    empty->addWidget(m_clearFilters, 0, Qt::AlignHCenter);
    m_create = new RecordingButton(QStringLiteral("Create a recording"), QStringLiteral("plus"), true, false, m_empty);
    m_create->setAccessibleName(QStringLiteral("Create a recording"));
    empty->addSpacing(4);
    empty->addWidget(m_create, 0, Qt::AlignHCenter);
    m_column->addWidget(m_empty);
    connect(m_clearFilters, &QAbstractButton::clicked, this, [this] {
        // Cleared directly, as setFilter refreshes anyway; going through setQuery would rebuild
        // the list twice.
        m_query.clear();
        setFilter(CloudLibraryModel::allFilter);
    });
    connect(m_create, &QAbstractButton::clicked, this, [this] {
        m_parts.closePreview();
        m_parts.setup.setSetupVisible(true);
    });

    // The grid.
    m_grid = new LazyRowList(this);
    m_grid->setAccessibleName(QStringLiteral("Cloud recordings"));
    // The three callbacks read m_visible and m_columns, so both have to be up to date before the
    // grid is given its entries.
    m_grid->setMaker([this](size_t row) { return makeRow(row); });
    m_grid->setUpdater([this](QWidget* row, size_t index) { updateRow(row, index); });
    m_grid->setDropper([this](QWidget* row) { dropRow(row); });
    // Lets eventFilter see when the grid's width changes and when content above moves it.
    m_grid->installEventFilter(this);
    m_column->addWidget(m_grid);
    // Room the section gets beyond the grid's height, while its height catches up with a
    // shorter grid, stays under it rather than between the header and the cards.
    m_column->addStretch(1);
    // Cards in a newly built row have not been told yet whether they are in view.
    connect(m_grid, &LazyRowList::builtRowsChanged, this, &CloudLibrarySection::scheduleViewCheck);

    m_tick.setInterval(tickMilliseconds);
    connect(&m_tick, &QTimer::timeout, this, &CloudLibrarySection::tick);

    // Changes that come while the section is hidden are dropped without a trace; showEvent makes
    // up for them with a full refresh.
    const auto whileShown = [this] {
        if (m_shown)
            refresh();
    };
    connect(&m_parts.cloud, &RecordingCloudLibrary::changed, this, whileShown);
    connect(&m_parts.setup, &RecordingSetup::changed, this, whileShown);
    connect(&m_parts.review, &RecordingReview::changed, this, whileShown);
    connect(&m_parts.take, &RecordingTake::changed, this, whileShown);
    connect(&m_parts.studio, &RecordingStudioSession::changed, this, whileShown);
}

CloudLibrarySection::~CloudLibrarySection() = default;

// Returns early only if the field agrees as well. If the query is the same but the field shows
// something else, refresh still runs and writes the query back into it.
void CloudLibrarySection::setQuery(const QString& query)
{
    if (query == m_query && m_searchField->text() == query)
        return;
    m_query = query;
    refresh();
}

// Refreshes even when the filter stays the same: the "Clear filters" button empties the query
// first and relies on this call to show the result, often with "all" already chosen.
void CloudLibrarySection::setFilter(const QString& filter)
{
    m_filter = filter;
    refresh();
}

// The cards of the rows built at this moment, not of the whole library. Rows outside get their
// data when makeRow builds them. The cast holds because makeRow creates only CardRow widgets.
std::vector<CloudRecordingCard*> CloudLibrarySection::cards() const
{
    std::vector<CloudRecordingCard*> cards;
    for (const LazyRowList::Built& built : m_grid->built())
        for (CloudRecordingCard* card : static_cast<CardRow*>(built.row)->cards)
            cards.push_back(card);
    return cards;
}

// Brings the whole section in line with the models. It may run at each model change and each typed
// letter, so texts, margins and checks are set only where they differ.
void CloudLibrarySection::refresh()
{
    // Every rebuild restarts the clock: the texts are at most 30 seconds old.
    m_now = m_services.now();
    // Only while shown, so that a hidden section does no work every 30 seconds.
    if (m_shown)
        m_tick.start();
    const Parts& parts = m_parts;
    const std::vector<CloudRecording>& library = parts.cloud.list();
    const bool empty = library.empty();

    const RecordingPhase phase = parts.take.phase();
    const bool setup = parts.setup.setupVisible();
    // The top margin is 8 only when the setup is hidden and no take is under way; otherwise it is
    // 4.
    const int top = setup ? 4 : (phase.kind == RecordingPhase::Kind::idle ? 8 : 4);
    if (m_column->contentsMargins().top() != top)
        m_column->setContentsMargins(0, top, 0, 0);

    m_badge->setVisible(!empty);
    const QString count = CloudLibraryModel::count(qint64(library.size()));
    if (m_badge->text() != count)
        m_badge->setText(count);
    m_search->setVisible(!empty);
    // Writing the same text again would put the cursor at the end while the user types in the
    // middle of the query.
    if (m_searchField->text() != m_query)
        m_searchField->setText(m_query);
    m_clearSearch->setVisible(!m_query.isEmpty());
    m_chips->setVisible(!empty);
    for (QAbstractButton* chip : m_chipGroup->buttons()) {
        const bool chosen = chip->property("filter").toString() == m_filter;
        if (chip->isChecked() != chosen)
            chip->setChecked(chosen);
        chip->setFont(DashboardControls::sizedFont(font(), 12, chosen ? QFont::Medium : QFont::Normal));
        // A style sheet sets the colours too: the palette's roles do not reach through it.
        const QColor text = palette().color(chosen ? QPalette::WindowText : QPalette::PlaceholderText);
        const QString fill = chosen ? libraryTint(*this, 0.09).name(QColor::HexArgb) : QStringLiteral("transparent");
        chip->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 13px; padding: 7px 12px; "
                                           "color: %1; background: %2; }")
                                .arg(text.name(), fill));
    }
    // A filter other than "all" depends on the time too.
    m_visible = CloudLibraryModel::visible(library, m_query, m_filter, m_now);

    // Takes both kinds of emptiness: a library without recordings, and one whose recordings are
    // all hidden by the query or filter.
    const CloudLibraryModel::Status status =
        CloudLibraryModel::status(parts.cloud.loading(), empty, m_visible.empty(),
                                  parts.cloud.error().has_value());
    m_placeholder->setVisible(status == CloudLibraryModel::Status::placeholder);
    m_empty->setVisible(status == CloudLibraryModel::Status::empty);
    if (status == CloudLibraryModel::Status::empty) {
        const CloudLibraryModel::EmptyState state = CloudLibraryModel::emptyState(
            empty, parts.review.hasPendingRecordings(),
            CloudLibraryModel::offersNewRecording(setup, phase, parts.studio.editingID().has_value(),
                                                  parts.studio.rendering()));
        m_emptyIcon->setPixmap(SymbolImage::pixmap(state.symbol, QSize(25, 25),
                                                   palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
        if (m_emptyTitle->text() != state.title)
            m_emptyTitle->setText(state.title);
        if (m_emptySentence->text() != state.sentence)
            m_emptySentence->setText(state.sentence);
        // The model names its button by the label, so these strings must stay equal to the ones
        // emptyState returns. With any other value both buttons are hidden.
        m_clearFilters->setVisible(state.button == QStringLiteral("Clear filters"));
        m_create->setVisible(state.button == QStringLiteral("Create a recording"));
    }
    refreshGrid();
    // After the grid has its new rows, so that cards built a moment ago are included.
    for (CloudRecordingCard* card : cards())
        card->refreshThumbnail();
}

// Cuts m_visible into rows of m_columns cards and gives them to the grid. It relies on m_visible
// matching the current cloud list, whose entries it looks up by index.
void CloudLibrarySection::refreshGrid()
{
    const std::vector<CloudRecording>& library = m_parts.cloud.list();
    const int width = m_grid->width();
    // Kept so that eventFilter can tell a new width from a resize that changes only the height.
    m_gridWidth = width;
    m_columns = CloudLibraryModel::columns(width);
    // The same calculation as in CardRow::arrange. Both must change together, or the row height
    // would be worked out for another card width than the one laid out.
    const int cell = std::max((width - (m_columns - 1) * CloudLibraryModel::columnGap) / m_columns, 1);
    const int height = CloudRecordingCard::heightFor(cell) + CloudLibraryModel::rowGap;
    std::vector<LazyRowList::Entry> rows;
    // Rounds up: seven cards in three columns need (7 + 2) / 3 = 3 rows, the last with one card.
    rows.reserve((m_visible.size() + size_t(m_columns) - 1) / size_t(m_columns));
    for (size_t first = 0; first < m_visible.size(); first += size_t(m_columns))
        rows.push_back({rowKey(library, m_visible, first, size_t(m_columns)), height});
    m_grid->setEntries(std::move(rows));
    m_grid->updateGeometry();
    scheduleViewCheck();
}

// Builds the cards of one grid row. With three columns, row 2 starts at index 6 of m_visible and
// ends at 8 or at the last visible recording. The cards are children of the row and go when it is
// deleted.
QWidget* CloudLibrarySection::makeRow(size_t row)
{
    auto* widget = new CardRow(m_grid);
    widget->columns = m_columns;
    const std::vector<CloudRecording>& library = m_parts.cloud.list();
    const size_t first = row * size_t(m_columns);
    for (size_t index = first; index < first + size_t(m_columns) && index < m_visible.size(); ++index) {
        auto* card = new CloudRecordingCard(m_parts.cloud, m_parts.publication, {.askDelete = m_services.askDelete}, widget);
        card->showRecording(library[m_visible[index]], m_now);
        card->show();
        widget->cards.push_back(card);
    }
    return widget;
}

void CloudLibrarySection::updateRow(QWidget* rowWidget, size_t row)
{
    auto* widget = static_cast<CardRow*>(rowWidget);
    const std::vector<CloudRecording>& library = m_parts.cloud.list();
    const size_t first = row * size_t(m_columns);
    // The key names the row's recordings, so a kept row holds the same ones in the same order.
    for (size_t index = 0; index < widget->cards.size() && first + index < m_visible.size(); ++index)
        widget->cards[index]->showRecording(library[m_visible[first + index]], m_now);
    // A kept row can still have a new column count: a single recording has the same key in three
    // columns as in two. Its size may be unchanged too, in which case no resize event comes, so
    // the cards are arranged explicitly.
    widget->columns = m_columns;
    widget->arrange();
}

void CloudLibrarySection::dropRow(QWidget* row)
{
    // Told before the row goes, so that a card does not count as in view while it waits for its
    // deletion.
    for (CloudRecordingCard* card : static_cast<CardRow*>(row)->cards)
        card->setInView(false);
    row->hide();
    // Deleted later, not at once, because the row may be dropped while an event of one of its own
    // cards is still being handled.
    row->deleteLater();
}

// Advances the time without rebuilding the grid. Only when the filter now yields other recordings
// does it fall back to a full refresh.
void CloudLibrarySection::tick()
{
    m_now = m_services.now();
    // Under "Active links" or "Expired" a link that expired changes the list itself.
    if (m_filter != CloudLibraryModel::allFilter) {
        // Comparing indices is enough, because the list is the same one: a change to it raises its
        // own signal, which refreshes a shown section and recomputes m_visible.
        const std::vector<size_t> visible =
            CloudLibraryModel::visible(m_parts.cloud.list(), m_query, m_filter, m_now);
        if (visible != m_visible) {
            refresh();
            // refresh has already handed the new time to the cards, so the loop below has nothing
            // left to do.
            return;
        }
    }
    for (CloudRecordingCard* card : cards())
        card->setNow(m_now);
}

// Gathers many requests into one check. Scrolling, resizing and building rows can each ask several
// times in a row; the zero timer runs the check once, after control is back in the event loop.
void CloudLibrarySection::scheduleViewCheck()
{
    if (m_viewCheckPending)
        return;
    m_viewCheckPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the check, so that a request made during it schedules another instead of
        // being lost.
        m_viewCheckPending = false;
        checkView();
    });
}

// Decides for a whole row at a time, as its cards share the same height on the page. When the
// section is hidden or no scroll area is found, each built card is told that it is out of view.
void CloudLibrarySection::checkView()
{
    findScrollArea();
    const QWidget* viewport = m_area ? m_area->viewport() : nullptr;
    for (const LazyRowList::Built& built : m_grid->built()) {
        bool inView = false;
        if (m_shown && viewport && built.row->isVisible()) {
            // Expressed in viewport coordinates, where a partly visible row counts as in view. A
            // row at y = -200 with a height of 220 reaches into the viewport; with a height of 200
            // it ends just above it and does not.
            const QRect frame(built.row->mapTo(viewport, QPoint(0, 0)), built.row->size());
            inView = frame.intersects(viewport->rect());
        }
        for (CloudRecordingCard* card : static_cast<CardRow*>(built.row)->cards)
            card->setInView(inView);
    }
}

// Looked for when shown and at each check, not in the constructor, since the section may be placed
// in its scroll area only afterwards. Once found it is kept, so the scroll bar is connected only
// once.
void CloudLibrarySection::findScrollArea()
{
    if (m_area)
        return;
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(ancestor)) {
            m_area = area;
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                    &CloudLibrarySection::scheduleViewCheck);
            // A viewport that changes size shows other rows without any scrolling.
            area->viewport()->installEventFilter(this);
            return;
        }
}

void CloudLibrarySection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when the window is minimised or
    // restored. They are ignored here and in hideEvent, so m_shown follows only the program's own
    // showing and hiding.
    if (event->spontaneous())
        return;
    m_shown = true;
    findScrollArea();
    refresh();
}

void CloudLibrarySection::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Set before checkView, which then reports each card as out of view. The check runs directly
    // here rather than through the timer.
    m_shown = false;
    m_tick.stop();
    checkView();
}

void CloudLibrarySection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeHeader();
}

// Adds up the heading, the badge, the search at its smallest and the spacings between them. With
// widths of 150, 30 and 250 that is 150 + 9 + 30 + 48 + 250 = 487: at 487 pixels the search stands
// beside the heading, at 486 under it.
void CloudLibrarySection::arrangeHeader()
{
    // The search beside the heading when both fit, else under it.
    const int needed = m_heading->sizeHint().width() + 9 + m_badge->sizeHint().width() + 18 + 12 + 18
                       + m_search->minimumSizeHint().width();
    const QBoxLayout::Direction direction = width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The layout is touched only when the direction flips, so a resize on the same side of the
    // limit does not invalidate it.
    if (m_header->direction() != direction) {
        m_header->setDirection(direction);
        m_header->setSpacing(direction == QBoxLayout::LeftToRight ? 18 : 16);
    }
}

// Watches the grid and the scroll area's viewport without consuming anything. A new grid width is
// handled after the event, because refreshGrid changes the rows of the widget that is just being
// resized.
bool CloudLibrarySection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::Resize && m_grid->width() != m_gridWidth)
        // Another width: other columns, or other heights of the same ones.
        QTimer::singleShot(0, this, [this] {
            // Asked again, because a refresh or an earlier one of these calls may have laid out
            // this width in the meantime.
            if (m_grid->width() != m_gridWidth)
                refreshGrid();
        });
    else if (watched == m_grid && event->type() == QEvent::Move)
        // Content above grew or shrank: other cards stand in the viewport.
        scheduleViewCheck();
    else if (m_area && watched == m_area->viewport() && event->type() == QEvent::Resize)
        scheduleViewCheck();
    return QWidget::eventFilter(watched, event);
}

} // namespace velmo

#include "moc_CloudLibrarySection.cpp"
