/*
 * Builds the search sheet and turns its query into rows that can be chosen. A change of the text
 * or of one of the four stores runs refresh(), which makes a new model from the store and the
 * query and replaces the rows. Choosing a row calls open(), while Return goes through openFirst(),
 * which asks a new model for its first result. Both close the sheet before they go to a page or
 * copy a clip, so what they need from the view has to be read before that. Keyboard focus is kept
 * among the sheet's own controls.
 */
#include "UnifiedSearchView.h"

#include "ui/SymbolView.h"

#include "store/AppStore.h"
#include "ui/ClipCopying.h"
#include "ui/DashboardHost.h"
#include "ui/EditingSessions.h"
#include "ui/Messages.h"
#include "ui/Navigation.h"
#include "ui/ViewContext.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace velmo {

namespace {

// A flat button whose label is the result's title (up to three lines) over its detail.
QPushButton* resultRow(const UnifiedSearchResult& result, QWidget* parent)
{
    auto* row = new QPushButton(parent);
    row->setFlat(true);
    // resultRows() finds the rows by this name, and refresh() relies on that to remove them.
    row->setObjectName(QStringLiteral("searchResult"));
    row->setAccessibleName(result.title);
    row->setAccessibleDescription(result.detail);
    row->setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto* title = new QLabel(result.title, row);
    title->setObjectName(QStringLiteral("resultTitle"));
    title->setWordWrap(true);
    // Caps the wrapped title at three lines: with a line spacing of 17 pixels the label gets at
    // most 51.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 3);
    // Without this the labels would lie over the button and could keep clicks and the hover from
    // it.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* detail = new QLabel(result.detail, row);
    detail->setObjectName(QStringLiteral("resultDetail"));
    QFont caption = detail->font();
    caption.setPixelSize(11);
    detail->setFont(caption);
    detail->setForegroundRole(QPalette::PlaceholderText);
    detail->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(title);
    column->addWidget(detail);
    // A push button takes its size hint from its own text and icon, and this one has neither. The
    // height its labels need must be set by hand or the row would be too low for them.
    row->setMinimumHeight(column->sizeHint().height());
    return row;
}

} // namespace

UnifiedSearchView::UnifiedSearchView(AppStore& store, ViewContext& app, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_app(app)
{
    setFixedSize(550, 440);
    setObjectName(QStringLiteral("searchSheet"));
    setAccessibleName(QStringLiteral("Search everything"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* icon = new SymbolView(QStringLiteral("magnifyingglass"), 16, this);
    icon->setColorRole(QPalette::PlaceholderText);
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Search tasks, notes and clipboard"));
    m_field->setAccessibleName(QStringLiteral("Search tasks, notes and clipboard"));
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setAutoDefault(false);
    header->addWidget(icon);
    header->addWidget(m_field, 1);
    header->addWidget(done);
    column->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    // It takes the focus for the scrolling keys: a screen reader names it.
    scroll->setAccessibleName(QStringLiteral("Search results"));
    // The content follows the viewport's width, so long titles wrap to fit it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The sheet's own surface shows behind its results.
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(12);
    m_status = new QLabel(content);
    m_status->setForegroundRole(QPalette::PlaceholderText);
    list->addWidget(m_status);
    m_rows = new QWidget(content);
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    list->addWidget(m_rows);
    // Takes up the spare height, so a few rows stay at the top instead of spreading over the
    // sheet.
    list->addStretch();
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    connect(m_field, &QLineEdit::textChanged, this, &UnifiedSearchView::refresh);
    connect(m_field, &QLineEdit::returnPressed, this, &UnifiedSearchView::openFirst);
    connect(done, &QPushButton::clicked, this, &UnifiedSearchView::dismiss);
    // Results follow changes made while the sheet is open.
    connect(&m_store.tasks(), &TaskStore::changed, this, &UnifiedSearchView::refresh);
    connect(&m_store.notes(), &NoteStore::changed, this, &UnifiedSearchView::refresh);
    connect(&m_store.history(), &HistoryStore::changed, this, &UnifiedSearchView::refresh);
    connect(&m_store.clips(), &ClipStore::changed, this, &UnifiedSearchView::refresh);
    // No signal has fired yet, so the status line and rows for the empty query are set up here.
    refresh();
}

QString UnifiedSearchView::query() const
{
    return m_field->text();
}

void UnifiedSearchView::setQuery(const QString& query)
{
    // A text that differs from the current one emits textChanged, which refreshes the rows, so no
    // call to refresh() is needed here.
    m_field->setText(query);
}

UnifiedSearchModel UnifiedSearchView::model() const
{
    return UnifiedSearchModel(m_store, query());
}

QList<QPushButton*> UnifiedSearchView::resultRows() const
{
    // Children are listed in the order they were added, which is the order in which refresh() adds
    // the results.
    return m_rows->findChildren<QPushButton*>(QStringLiteral("searchResult"), Qt::FindDirectChildrenOnly);
}

void UnifiedSearchView::refresh()
{
    // One model serves both the status line and the rows, so the two describe the same search.
    const UnifiedSearchModel found = model();
    const QString status = found.statusText();
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());

    // A row may be running the click that changed the store: it goes once that ends.
    for (QPushButton* row : resultRows()) {
        row->hide();
        // Detached now and not when it is deleted, so that resultRows() finds only the new rows as
        // soon as refresh() returns.
        row->setParent(nullptr);
        row->deleteLater();
    }
    auto* rows = static_cast<QVBoxLayout*>(m_rows->layout());
    for (const UnifiedSearchResult& result : found.results()) {
        QPushButton* row = resultRow(result, m_rows);
        // The result is captured by value, because the model it comes from ends with this call
        // while the row lives on.
        connect(row, &QPushButton::clicked, this, [this, result] { open(result); });
        rows->addWidget(row);
    }
}

void UnifiedSearchView::openFirst()
{
    // Built from the query and the stores as they are now, not read back from the rows. Without a
    // match the sheet stays open and Return does nothing.
    if (const std::optional<UnifiedSearchResult> first = model().firstResult()) {
        if (first->kind == UnifiedSearchResult::Kind::task) {
            // From the keyboard the filter is set before the page opens.
            ViewContext& app = m_app;
            const QString typed = query();
            app.navigation().setSearchPresented(false);
            app.navigation().setTaskSearch(typed);
            app.navigation().openPage(AppPage::tasks, {.captureSize = true});
            app.editing().flushEditing();
            app.navigation().activateSection(WorkspaceSection::tasks);
            return;
        }
        // The other kinds take the same way as a click. Only a task differs, as open() sets its
        // filter last, after the section is activated.
        open(*first);
    }
}

void UnifiedSearchView::open(const UnifiedSearchResult& result)
{
    // Closing the sheet may make the host drop this view: work from copies from here on.
    ViewContext& app = m_app;
    // query() reads the field, which belongs to this view, so the text is taken before the sheet
    // is closed.
    const QString typed = query();
    switch (result.kind) {
    case UnifiedSearchResult::Kind::task:
        app.navigation().setSearchPresented(false);
        app.navigation().openPage(AppPage::tasks, {.captureSize = true});
        app.editing().flushEditing();
        app.navigation().activateSection(WorkspaceSection::tasks);
        app.navigation().setTaskSearch(typed);
        break;
    case UnifiedSearchResult::Kind::note:
        app.navigation().setSearchPresented(false);
        app.navigation().openPage(AppPage::tasks, {.captureSize = true});
        // A note is selected by its id. The typed text is not passed on, unlike for tasks and
        // completed tasks, where it becomes the page's own search.
        app.navigation().selectNote(result.id);
        break;
    case UnifiedSearchResult::Kind::completedTask:
        app.navigation().setSearchPresented(false);
        app.navigation().setHistorySearch(typed);
        app.navigation().openPage(AppPage::history, {.captureSize = true});
        break;
    case UnifiedSearchResult::Kind::clip: copyClip(result.id); break;
    }
}

void UnifiedSearchView::copyClip(const QUuid& id)
{
    // Closing the sheet may drop this view and the result that holds `id`.
    ViewContext& app = m_app;
    const QUuid clip = id;
    app.navigation().setSearchPresented(false);
    // There may be no clip copying in this context. The sheet still closes then, and nothing is
    // copied.
    if (ClipCopying* clips = app.clipCopying())
        clips->copyClipBack(clip);
}

void UnifiedSearchView::dismiss()
{
    m_app.navigation().setSearchPresented(false);
}

void UnifiedSearchView::keyPressEvent(QKeyEvent* event)
{
    // Escape with a modifier is left to the base class like every other key that arrives here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool UnifiedSearchView::focusNextPrevChild(bool next)
{
    // Tab goes round the sheet's own controls; the dimmed page behind is out of reach.
    QWidget* current = focusWidget();
    QWidget* candidate = current ? current : this;
    // The chain covers the whole window and is circular. With a focused widget the walk ends when
    // it comes back to it, leaving the focus there; with none there is no such stop, so the count
    // bounds it.
    for (int i = 0; i < 64; ++i) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == current)
            break;
        // Skips the view itself, widgets of the page behind, hidden or disabled ones, and those
        // that Tab does not reach, such as labels.
        if (candidate != this && isAncestorOf(candidate) && candidate->isVisibleTo(this) && candidate->isEnabled()
            && (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // True even when nothing took the focus: the base class would hand the request to the parent,
    // and the focus could leave the sheet.
    return true;
}

void UnifiedSearchView::paintEvent(QPaintEvent*)
{
    // A sheet: the window's surface with rounded corners and a thin edge, above the dimmed
    // dashboard, in whichever colour scheme the dashboard uses.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.22);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(palette().color(QPalette::Window));
    // A pen one pixel wide is centred on its path. Moving the path in by half a pixel, from 0.5 to
    // 549.5 across the 550 wide sheet, puts the edge on whole pixels inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void UnifiedSearchView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_field->setFocus();
}

} // namespace velmo

#include "moc_UnifiedSearchView.cpp"
