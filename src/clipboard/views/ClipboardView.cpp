#include "ClipboardView.h"

#include "ClipboardRow.h"

#include "clipboard/ClipboardHistoryList.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "store/AppStore.h"
#include "ui/DashboardControls.h"
#include "ui/FocusRing.h"
#include "ui/Navigation.h"
#include "ui/ScrollPositionMemory.h"
#include "ui/SymbolView.h"
#include "ui/VelmoAction.h"
#include "ui/ViewContext.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace velmo {

const QString ClipboardView::nothingCopiedText = QStringLiteral("Nothing copied yet.");
const QString ClipboardView::nextCopyText = QStringLiteral("Your next copy appears here.");
const QString ClipboardView::pausedText = QStringLiteral("Clipboard history is paused.");
const QString ClipboardView::noMatchesText = QStringLiteral("No matching items.");
const QString ClipboardView::shortcutHint = QStringLiteral("Ctrl+Alt+V");

namespace {

QFont pixelFont(const QWidget* widget, int size)
{
    QFont f = widget->font();
    f.setPixelSize(size);
    return f;
}

QLabel* secondaryLabel(const QString& text, int size, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(pixelFont(label, size));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* groupHeader(const QString& text, QWidget* parent)
{
    QLabel* header = secondaryLabel(text, 10, parent);
    header->setContentsMargins(7, 4, 7, 2);
    return header;
}

// The page's plain button for Undo: underlined text, no frame.
class LinkButton : public QPushButton {
public:
    LinkButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
    {
        setFlat(true);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::ArrowCursor);
        QFont f = pixelFont(this, 11);
        f.setUnderline(true);
        setFont(f);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(text()) + 8, std::max(metrics.height() + 4, 22));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (FocusRing::shows(*this))
            FocusRing::paint(painter, *this, QRectF(rect()), 4);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QPushButton::focusInEvent(event);
        FocusRing::focusIn(*this, *event);
    }
};

} // namespace

ClipboardView::ClipboardView(AppStore& store, ViewContext& app, ClipCopier& copier, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_app(&app)
    , m_copier(copier)
    , m_search(store.workspace().clipboardSearch)
{
    setObjectName(QStringLiteral("clipboardView"));
    auto* page = new QVBoxLayout(this);
    // Tight margins: the panel's height leaves 32 pixels a row and little room besides.
    page->setContentsMargins(10, 2, 10, 3);
    page->setSpacing(0);

    // Search row.
    auto* searchRow = new QWidget(this);
    searchRow->setFixedHeight(30);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(7, 0, 7, 0);
    searchLayout->setSpacing(8);
    auto* glass = new SymbolView(QStringLiteral("magnifyingglass"), 11, searchRow);
    glass->setColorRole(QPalette::PlaceholderText);
    searchLayout->addWidget(glass);
    m_searchField = DashboardControls::plainField(QStringLiteral("Search clipboard"),
                                                  QStringLiteral("Search clipboard"), 13, searchRow);
    m_searchField->setText(m_search);
    searchLayout->addWidget(m_searchField, 1);
    m_clearSearch = new VelmoAction(
        QStringLiteral("xmark.circle.fill"), QStringLiteral("Clear search"), false, std::nullopt, false,
        [this] { setSearch(QString()); }, searchRow);
    searchLayout->addWidget(m_clearSearch);
    page->addWidget(searchRow);
    page->addSpacing(1);

    // The list.
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("clipboardList"));
    m_scroll = DashboardControls::listScrollArea(m_list, this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);

    m_empty = new QWidget(m_list);
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(7, 18, 7, 0);
    emptyLayout->setSpacing(8);
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setFont(pixelFont(m_emptyTitle, 12));
    m_emptyDetail = secondaryLabel(QString(), 12, m_empty);
    emptyLayout->addWidget(m_emptyTitle);
    emptyLayout->addWidget(m_emptyDetail);
    m_listLayout->addWidget(m_empty);
    m_pinnedHeader = groupHeader(QStringLiteral("Pinned"), m_list);
    m_listLayout->addWidget(m_pinnedHeader);
    m_recentHeader = groupHeader(QStringLiteral("Recent"), m_list);
    m_listLayout->addWidget(m_recentHeader);
    m_listLayout->addStretch(1);
    m_memory = new ScrollPositionMemory(store, QStringLiteral("clipboard"), m_scroll);
    page->addWidget(m_scroll, 1);
    page->addSpacing(2);

    // Footer.
    auto* footer = new QWidget(this);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(4);
    m_clear = new VelmoAction(
        QStringLiteral("trash"), QStringLiteral("Clear recent history · keep pinned"), false, std::nullopt, false,
        [this] { clearRecent(); }, footer);
    footerLayout->addWidget(m_clear);
    m_cleared = secondaryLabel(QStringLiteral("Cleared"), 11, footer);
    footerLayout->addWidget(m_cleared);
    m_undo = new LinkButton(QStringLiteral("Undo"), footer);
    connect(m_undo, &QPushButton::clicked, this, &ClipboardView::undoClear);
    footerLayout->addWidget(m_undo);
    footerLayout->addStretch(1);
    m_hint = secondaryLabel(shortcutHint, 11, footer);
    // The tertiary colour: the secondary one, fainter.
    auto* faint = new QGraphicsOpacityEffect(m_hint);
    faint->setOpacity(0.6);
    m_hint->setGraphicsEffect(faint);
    footerLayout->addWidget(m_hint);
    page->addWidget(footer);

    connect(m_searchField, &QLineEdit::textChanged, this, &ClipboardView::setSearch);
    connect(&store, &AppStore::clipsChanged, this, [this] {
        syncRows();
        syncFooter();
    });
    connect(&store, &AppStore::settingsChanged, this, &ClipboardView::syncRows);
    // The shell asks for the search field whenever the panel opens on this page.
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            [this](const QString& name, QObject* sender) {
                const bool opened = name == notification::restoreWorkspace && sender == &m_store && m_app
                                    && m_app->navigation().page() == AppPage::clipboard;
                if ((opened || name == notification::focusSearch) && isVisible())
                    focusSearch();
            });

    syncRows();
    syncFooter();
}

void ClipboardView::setSearch(const QString& text)
{
    if (m_searchField->text() != text)
        m_searchField->setText(text);
    if (m_search == text)
        return;
    m_search = text;
    // Kept with the workspace: the search outlives the panel, and Ctrl+1…9 follow it.
    m_store.updateWorkspace([&](SavedWorkspace& w) { w.clipboardSearch = text; });
    syncRows();
    if (text.isEmpty() && m_clearSearch->hasFocus())
        m_searchField->setFocus(Qt::OtherFocusReason);
}

void ClipboardView::clearRecent()
{
    m_removed = m_store.clearRecentClips();
    syncFooter();
    // The button goes disabled under the keyboard: the search field takes it.
    if (m_clear->hasFocus() || !QApplication::focusWidget())
        (m_undo->isVisible() ? static_cast<QWidget*>(m_undo) : m_searchField)->setFocus(Qt::TabFocusReason);
}

void ClipboardView::undoClear()
{
    const bool keyboard = m_undo->hasFocus();
    m_store.restoreClips(std::exchange(m_removed, {}));
    syncFooter();
    if (keyboard)
        m_searchField->setFocus(Qt::TabFocusReason);
}

void ClipboardView::focusSearch()
{
    m_searchField->setFocus(Qt::OtherFocusReason);
}

void ClipboardView::syncFooter()
{
    m_clear->setEnabled(ClipboardHistoryList::hasUnpinned(m_store.clips()));
    const bool offer = !m_removed.empty();
    m_cleared->setVisible(offer);
    m_undo->setVisible(offer);
}

void ClipboardView::syncRows()
{
    if (!m_app)
        return;
    m_clearSearch->setVisible(!m_search.isEmpty());
    const std::vector<Clip> listed = ClipboardHistoryList::listed(m_store.clips(), m_search);
    const size_t pinnedCount =
        size_t(std::count_if(listed.begin(), listed.end(), [](const Clip& c) { return c.pinned; }));

    m_empty->setVisible(listed.empty());
    if (!m_search.isEmpty()) {
        m_emptyTitle->setText(noMatchesText);
        m_emptyDetail->hide();
    } else {
        m_emptyTitle->setText(nothingCopiedText);
        m_emptyDetail->setText(m_store.settings().clipboardEnabled ? nextCopyText : pausedText);
        m_emptyDetail->show();
    }
    m_pinnedHeader->setVisible(pinnedCount > 0);
    // "Recent" only says something beside a pinned group.
    m_recentHeader->setVisible(listed.size() > pinnedCount && pinnedCount > 0);

    QWidget* focus = QApplication::focusWidget();
    // Asked before a row goes: hiding it takes the focus away.
    const bool keyboardFocus = focus && FocusRing::shows(*focus);
    const std::optional<size_t> focusedIndex = m_rows.indexHolding(focus);

    m_rows.begin();
    for (const Clip& clip : listed) {
        ClipboardRow* row = m_rows.kept(clip.id);
        if (row) {
            row->setClip(clip);
        } else {
            row = new ClipboardRow(clip, m_store, *m_app, m_copier, m_list);
            row->hide();
        }
        m_rows.add(clip.id, row);
    }
    // Rows of clips that left, or that the search hides. The user may still be inside one (its
    // menu's Delete): the keyboard moves on to the row that takes its place, or back to the
    // search.
    const bool focusLeaves = m_rows.finish(*m_listLayout, focus).focusLeft;

    // The widgets of the list in order.
    std::vector<QWidget*> order{m_empty, m_pinnedHeader};
    for (size_t i = 0; i < m_rows.rows().size(); ++i) {
        if (i == pinnedCount)
            order.push_back(m_recentHeader);
        order.push_back(m_rows.rows()[i]);
    }
    if (pinnedCount == m_rows.rows().size())
        order.push_back(m_recentHeader);
    placeInOrder(*m_listLayout, order);
    for (ClipboardRow* row : m_rows.rows())
        row->show();
    orderTabs();

    if (focusLeaves) {
        QWidget* next = m_searchField;
        if (!m_rows.empty())
            next = m_rows.rows()[std::min(focusedIndex.value_or(0), m_rows.rows().size() - 1)]->copyButton();
        next->setFocus(keyboardFocus ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
    // A list made afresh returns to its remembered offset; rows updated in place keep wherever
    // the user scrolled to.
    if (m_rows.madeAfresh() && !m_rows.empty())
        m_memory->scheduleRestore();
}

void ClipboardView::orderTabs()
{
    // Tab follows the screen: the search, each row's copy button and actions, the footer.
    QWidget* previous = m_clearSearch;
    QWidget::setTabOrder(m_searchField, m_clearSearch);
    for (ClipboardRow* row : m_rows.rows()) {
        for (QWidget* control : row->focusChain()) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
    QWidget::setTabOrder(previous, m_clear);
    QWidget::setTabOrder(m_clear, m_undo);
}

} // namespace velmo
