#include "ClipboardView.h"

#include "ClipThumbnails.h"
#include "ClipboardRow.h"

#include "clipboard/ClipboardHistoryList.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "store/AppStore.h"
#include "ui/DashboardControls.h"
#include "ui/FocusRing.h"
#include "ui/LazyRowList.h"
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
    , m_storeGuard(&store)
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

    // What shows when nothing is listed, in the list's place.
    m_empty = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(7, 18, 7, 0);
    emptyLayout->setSpacing(8);
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setFont(pixelFont(m_emptyTitle, 12));
    m_emptyDetail = secondaryLabel(QString(), 12, m_empty);
    emptyLayout->addWidget(m_emptyTitle);
    emptyLayout->addWidget(m_emptyDetail);
    emptyLayout->addStretch(1);
    page->addWidget(m_empty, 1);

    // The list: it takes all the height the page has, and builds only the rows in view.
    m_list = new LazyRowList;
    m_list->setObjectName(QStringLiteral("clipboardList"));
    m_scroll = DashboardControls::listScrollArea(m_list, this);
    // A click beside a row's controls (or a menu closed with Escape) leaves the keyboard on the
    // row, never on the scroll area, which has no name and is no stop of the Tab chain.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_pinnedHeader = groupHeader(QStringLiteral("Pinned"), m_list);
    m_pinnedHeader->hide();
    m_recentHeader = groupHeader(QStringLiteral("Recent"), m_list);
    m_recentHeader->hide();
    m_thumbnails = new ClipThumbnails(store, this);
    m_list->setMaker([this](size_t index) -> QWidget* {
        const std::optional<size_t> clip = m_entryClips[index];
        if (!clip)
            return index == 0 && m_pinnedHeader->property("listed").toBool() ? m_pinnedHeader : m_recentHeader;
        return new ClipboardRow(m_listed[*clip], m_store, *m_app, m_copier, *m_thumbnails, m_list);
    });
    m_list->setUpdater([this](QWidget* row, size_t index) {
        if (const std::optional<size_t> clip = m_entryClips[index])
            static_cast<ClipboardRow*>(row)->setClip(m_listed[*clip]);
    });
    m_list->setDropper([this](QWidget* row) {
        row->hide();
        if (row != m_pinnedHeader && row != m_recentHeader)
            row->deleteLater();
    });
    connect(m_list, &LazyRowList::builtRowsChanged, this, &ClipboardView::orderTabs);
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
    connect(&store.clips(), &ClipStore::changed, this, [this] {
        syncRows();
        syncFooter();
    });
    connect(&store.settings(), &SettingsStore::changed, this, &ClipboardView::syncRows);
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

ClipboardView::~ClipboardView()
{
    // The offer to restore cleared clips ends with the page: their image files may go.
    if (!m_removed.empty() && m_storeGuard)
        m_storeGuard->clips().forgetCleared();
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
    m_removed = m_store.clips().clearRecent();
    syncFooter();
    // The button goes disabled under the keyboard: the search field takes it.
    if (m_clear->hasFocus() || !QApplication::focusWidget())
        (m_undo->isVisible() ? static_cast<QWidget*>(m_undo) : m_searchField)->setFocus(Qt::TabFocusReason);
}

void ClipboardView::undoClear()
{
    const bool keyboard = m_undo->hasFocus();
    m_store.clips().restore(std::exchange(m_removed, {}));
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
    m_clear->setEnabled(ClipboardHistoryList::hasUnpinned(m_store.clips().list()));
    const bool offer = !m_removed.empty();
    m_cleared->setVisible(offer);
    m_undo->setVisible(offer);
}

int ClipboardView::rowHeight()
{
    // Every clip's row has the same height: measured once on a row made for the purpose.
    const bool labels = m_store.settings().current().showLabels;
    if (!m_rowHeight || m_rowHeight->first != labels) {
        Clip sample;
        ClipboardRow probe(sample, m_store, *m_app, m_copier, *m_thumbnails);
        m_rowHeight = std::make_pair(labels, probe.sizeHint().height());
    }
    return m_rowHeight->second;
}

ClipboardRow* ClipboardView::rowFor(const QUuid& id)
{
    const std::optional<size_t> index = m_list->indexOf(id.toString());
    return index ? static_cast<ClipboardRow*>(m_list->reveal(*index)) : nullptr;
}

void ClipboardView::syncRows()
{
    if (!m_app)
        return;
    m_clearSearch->setVisible(!m_search.isEmpty());
    const bool wasEmpty = m_listed.empty();
    m_listed = ClipboardHistoryList::listed(m_store.clips().list(), m_search);
    // The page keeps no image bytes: rows show pictures from the cache and copy from the store.
    for (Clip& clip : m_listed)
        clip.imageData.reset();
    const size_t pinnedCount =
        size_t(std::count_if(m_listed.begin(), m_listed.end(), [](const Clip& c) { return c.pinned; }));

    const bool empty = m_listed.empty();
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
    if (!m_search.isEmpty()) {
        m_emptyTitle->setText(noMatchesText);
        m_emptyDetail->hide();
    } else {
        m_emptyTitle->setText(nothingCopiedText);
        m_emptyDetail->setText(m_store.settings().current().clipboardEnabled ? nextCopyText : pausedText);
        m_emptyDetail->show();
    }

    // The entries: the pinned group under its header, then the others, under "Recent" only
    // beside a pinned group.
    const bool pinnedHeader = pinnedCount > 0;
    const bool recentHeader = m_listed.size() > pinnedCount && pinnedCount > 0;
    m_pinnedHeader->setProperty("listed", pinnedHeader);
    const int height = rowHeight();
    std::vector<LazyRowList::Entry> entries;
    entries.reserve(m_listed.size() + 2);
    m_entryClips.clear();
    m_entryClips.reserve(m_listed.size() + 2);
    if (pinnedHeader) {
        entries.push_back({QStringLiteral("header:pinned"), m_pinnedHeader->sizeHint().height()});
        m_entryClips.push_back(std::nullopt);
    }
    for (size_t i = 0; i < m_listed.size(); ++i) {
        if (i == pinnedCount && recentHeader) {
            entries.push_back({QStringLiteral("header:recent"), m_recentHeader->sizeHint().height()});
            m_entryClips.push_back(std::nullopt);
        }
        entries.push_back({m_listed[i].id.toString(), height});
        m_entryClips.push_back(i);
    }

    QWidget* focus = QApplication::focusWidget();
    // Asked before a row goes: hiding it takes the focus away.
    const bool keyboardFocus = focus && FocusRing::shows(*focus);
    // Rows of clips that left, or that the search hides, go. The user may still be inside one
    // (its menu's Delete): the keyboard moves on to the row that takes its place, or back to
    // the search.
    const LazyRowList::Changed changed = m_list->setEntries(std::move(entries));
    orderTabs();

    if (changed.focusLeft) {
        QWidget* next = m_searchField;
        const size_t count = m_entryClips.size();
        if (count > 0) {
            size_t index = std::min(changed.focusedIndex.value_or(0), count - 1);
            // A header in that place: the row under it, or above it at the end of the list.
            if (!m_entryClips[index])
                index = index + 1 < count ? index + 1 : index - 1;
            if (auto* row = static_cast<ClipboardRow*>(m_list->reveal(index)))
                next = row->copyButton();
        }
        next->setFocus(keyboardFocus ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
    // A list made afresh returns to its remembered offset; rows updated in place keep wherever
    // the user scrolled to.
    if (wasEmpty && !empty)
        m_memory->scheduleRestore();
}

void ClipboardView::orderTabs()
{
    m_rows.clear();
    for (const LazyRowList::Built& built : m_list->built())
        if (m_entryClips[built.index])
            m_rows.push_back(static_cast<ClipboardRow*>(built.row));
    // Tab follows the screen: the search, each built row's copy button and actions, the footer.
    QWidget* previous = m_clearSearch;
    QWidget::setTabOrder(m_searchField, m_clearSearch);
    for (ClipboardRow* row : m_rows) {
        for (QWidget* control : row->focusChain()) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
    QWidget::setTabOrder(previous, m_clear);
    QWidget::setTabOrder(m_clear, m_undo);
}

} // namespace velmo

#include "moc_ClipboardView.cpp"
