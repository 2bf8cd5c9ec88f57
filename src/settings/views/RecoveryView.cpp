/*
 * Shows the store's deleted items in a lazily built list and sends restores and the removal of
 * everything back to the store. refresh() gives the list an id and a precomputed height for each
 * item, and the list calls makeRow() when it needs a widget. The heights are worked out without
 * the widgets, so rowHeight() and makeRow() have to agree on fonts, spacing and the limit on title
 * lines. The store's deletedItemsChanged signal runs refresh() again.
 */
#include "RecoveryView.h"

#include "ui/SettingsControls.h"

#include "settings/SettingsText.h"
#include "store/AppStore.h"
#include "ui/DashboardControls.h"
#include "ui/LazyRowList.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmo {

namespace {

constexpr int sheetInset = 24;
constexpr int rowGap = 14;
constexpr int restoreRoom = 96; // the Restore button and the room beside it
constexpr int titleLines = 3;
constexpr int titlePixels = 13;

QFont rowTitleFont(const QFont& base)
{
    return DashboardControls::sizedFont(base, titlePixels);
}

} // namespace

RecoveryView::RecoveryView(AppStore& store, QWidget* parent)
    : SettingsSheet(SettingsText::recentlyDeleted, QSize(sheetWidth, sheetHeight), parent)
    , m_store(&store)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sheetInset, sheetInset, sheetInset, sheetInset);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->addWidget(SettingsControls::text(SettingsText::recentlyDeleted, 15, this, QFont::DemiBold));
    header->addStretch(1);
    auto* done = SettingsControls::button(SettingsText::done, this);
    // There is nothing to accept: restores and removals take effect as they are made, so Done
    // simply closes the sheet.
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done);
    column->addLayout(header);

    auto* content = new QWidget;
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    m_empty = SettingsControls::text(SettingsText::nothingDeleted, 13, content, QFont::Normal, true);
    contentColumn->addWidget(m_empty);
    m_list = new LazyRowList(content);
    m_list->setInsets(0, rowGap, 0);
    // The index refers to the store's current list, not to a copy, so the entries set by refresh()
    // must stay in step with it.
    m_list->setMaker([this](size_t index) { return makeRow(index); });
    contentColumn->addWidget(m_list);
    contentColumn->addStretch(1);
    m_scroll = DashboardControls::listScrollArea(content, this);
    // It takes the focus for Page Up, Page Down, Home and End: a screen reader names it.
    m_scroll->setAccessibleName(SettingsText::recentlyDeleted);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(m_scroll, 1);

    m_removeAll = SettingsControls::button(SettingsText::removeAll, this);
    connect(m_removeAll, &QPushButton::clicked, this, &RecoveryView::confirmRemoveAll);
    column->addWidget(m_removeAll, 0, Qt::AlignLeft);

    connect(&store, &AppStore::deletedItemsChanged, this, &RecoveryView::refresh);
    refresh();
}

int RecoveryView::rowHeight(size_t index) const
{
    // The title takes up to three lines at the width beside the Restore button.
    const QFontMetrics title(rowTitleFont(font()));
    const QFontMetrics captionMetrics(DashboardControls::sizedFont(font(), 11));
    // 520 less two insets of 24 and 96 for the button leaves 376 pixels for the title.
    const int width = sheetWidth - 2 * sheetInset - restoreRoom;
    const QString text = m_store->deletedItems()[index].title();
    // The very tall rectangle lets the text wrap without a limit. With a line spacing of 16, a
    // height of 80 gives 5 lines, clamped to 3; a result of 0 becomes 1, so a row has room for at
    // least one line.
    const int lines = std::clamp(title.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height()
                                     / title.lineSpacing(),
                                 1, titleLines);
    // The 4 is the spacing between title and caption in makeRow(). Two title lines of 16 and a
    // caption line of 14 give 32 + 4 + 14 + 8 + 14 = 72. A change to the row's layout has to be
    // made here too.
    return lines * title.lineSpacing() + 4 + captionMetrics.lineSpacing() + 8 + rowGap;
}

QWidget* RecoveryView::makeRow(size_t index)
{
    const RecoveredItem& item = m_store->deletedItems()[index];
    auto* row = new QWidget(m_list);
    row->setAccessibleName(item.title());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel(row);
    title->setFont(rowTitleFont(font()));
    // Plain text keeps a title that contains something like <b> from being read as markup.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setText(item.title());
    // At most three lines; the rest of a long title is cut.
    title->setMaximumHeight(titleLines * QFontMetrics(title->font()).lineSpacing());
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(title);
    texts->addWidget(SettingsControls::caption(SettingsText::deletedCaption(item), row));
    layout->addLayout(texts, 1);
    auto* restore = SettingsControls::button(SettingsText::restore, row);
    // The buttons all read the same, so the title is added to tell them apart for a screen reader
    // and in the tooltip.
    restore->setAccessibleName(SettingsText::restore + QStringLiteral(": ") + item.title());
    restore->setToolTip(restore->accessibleName());
    // The id is copied because item refers into the store's vector, and both the reference and the
    // index may be stale by the time of the click.
    const QUuid id = item.id;
    connect(restore, &QPushButton::clicked, this, [this, id] {
        // The store's change rebuilds the rows, this one too: it goes once the click is over.
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                if (m_store)
                    m_store->restoreDeletedItem(id);
            },
            Qt::QueuedConnection);
    });
    layout->addWidget(restore, 0, Qt::AlignVCenter);
    return row;
}

void RecoveryView::refresh()
{
    if (!m_store)
        return;
    const std::vector<RecoveredItem>& items = m_store->deletedItems();
    std::vector<LazyRowList::Entry> entries;
    entries.reserve(items.size());
    // The item's id is the entry's key, so a row can be recognised after others before it have
    // gone and its index has changed.
    for (size_t i = 0; i < items.size(); ++i)
        entries.push_back({items[i].id.toString(), rowHeight(i)});
    // A kept row shows the same item: an entry never changes while it is in the list.
    m_list->setEntries(std::move(entries));
    m_empty->setVisible(items.empty());
    m_list->setVisible(!items.empty());
    m_removeAll->setEnabled(!items.empty());
}

void RecoveryView::confirmRemoveAll()
{
    QMessageBox* sheet = DashboardControls::confirmationSheet(SettingsText::removeAllQuestion, QString(), this);
    QPushButton* remove = sheet->addButton(SettingsText::removePermanently, QMessageBox::DestructiveRole);
    sheet->addButton(SettingsText::cancel, QMessageBox::RejectRole);
    sheet->setDefaultButton(static_cast<QPushButton*>(nullptr));
    QPointer self(this);
    // The clicked button is compared with the removing one, so Cancel or Escape leaves the items
    // alone.
    connect(sheet, &QMessageBox::buttonClicked, this, [self, remove](QAbstractButton* clicked) {
        if (self && clicked == remove && self->m_store)
            self->m_store->clearDeletedItems();
    });
    // open() returns at once and the answer comes through buttonClicked, so nothing after this
    // line may assume a decision.
    sheet->open();
}

} // namespace velmo

#include "moc_RecoveryView.cpp"
