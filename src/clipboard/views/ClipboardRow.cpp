/*
 * Shows one clip of the history as a row: a wide button that copies it and, over the button's
 * right end or on a second line, a bar of pin and add actions. refresh() derives the state of the
 * child widgets from the clip, the settings, hover, focus and the thumbnail, and most event
 * handlers just change a flag and call it. Pinning and deleting go to the store by id; a changed
 * pin shows once setClip() hands the row the new clip. Calls into the store or the copier may end
 * with the row gone, so what is needed afterwards is copied to locals first.
 */
#include "ClipboardRow.h"

#include "ClipCopier.h"
#include "ClipThumbnails.h"

#include "clipboard/ClipboardHistoryList.h"
#include "store/AppStore.h"
#include "ui/DashboardHost.h"
#include "ui/DashboardPalette.h"
#include "ui/FocusRing.h"
#include "ui/LiteralText.h"
#include "ui/Messages.h"
#include "ui/SymbolImage.h"
#include "ui/SymbolView.h"
#include "ui/VelmoAction.h"
#include "ui/ViewContext.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmo {

namespace {

// Shared by the button's size hints, its painting and the row's layout, which have to agree on
// where the first line ends.
constexpr int lineHeight = 32;
// ClipThumbnails::side is twice this value; change the two together.
constexpr int previewSide = 22;
// The symbol is centred in a wider frame: (16 - 11) / 2 puts it 2 pixels in.
constexpr int symbolFrame = 16;
constexpr int symbolSize = 11;

// Rows keep their clip without the bytes, so a long list does not hold an image per row, and the
// comparison in setClip() does not depend on whether the store still has them in memory.
Clip withoutImageBytes(Clip clip)
{
    clip.imageData.reset();
    return clip;
}

// Black on a light palette and white on a dark one, so a low alpha gives a faint tint that shows
// on both.
QColor primary(const QWidget& widget, double alpha)
{
    QColor colour = DashboardPalette::isDark(widget.palette()) ? Qt::white : Qt::black;
    colour.setAlphaF(alpha);
    return colour;
}

// The strip behind the actions: the window's colour, so that it covers the end of the text.
class ActionBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
    }
};

} // namespace

// ---- ClipCopyButton

ClipCopyButton::ClipCopyButton(QWidget* parent) : FocusableButton(parent)
{
    // Tab reaches the button, but a click does not move the keyboard to it, so clicking alone does
    // not keep the row's actions showing.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
}

// When both are given the picture wins; with neither, the text starts at the left edge.
void ClipCopyButton::setPreview(const QString& symbol, const QImage& picture)
{
    m_symbol = symbol;
    m_picture = picture;
    update();
}

void ClipCopyButton::setTrailingPadding(int padding)
{
    // refresh() sets the padding each time it runs, so an unchanged value returns early.
    if (m_trailingPadding == padding)
        return;
    m_trailingPadding = padding;
    update();
}

QFont ClipCopyButton::textFont() const
{
    QFont f = font();
    f.setPixelSize(13);
    return f;
}

QSize ClipCopyButton::sizeHint() const
{
    return QSize(200, lineHeight);
}

QSize ClipCopyButton::minimumSizeHint() const
{
    // Small enough that long text does not force the page wide; paintEvent() cuts the text to the
    // width there is.
    return QSize(40, lineHeight);
}

void ClipCopyButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (FocusRing::shows(*this))
        FocusRing::paint(painter, *this, QRectF(rect()), 5);

    // The left edge of whatever is drawn next. The text starts at 7 + 22 + 8 = 37 after a picture,
    // at 7 + 16 + 8 = 31 after a symbol, and at 7 with neither.
    int x = 7;
    // The preview and the text sit on the first line; with action names shown the button
    // also covers the line of actions below it.
    const int firstLine = std::min(height(), lineHeight);
    const int middle = firstLine / 2;
    if (!m_picture.isNull()) {
        // Keeps the aspect and centres the picture in the 22-pixel square. A 44 × 22 picture
        // becomes 22 × 11 at x 7, y 16 - 5.5 = 10.5; a 22 × 44 one becomes 11 × 22 at x 12.5, y 5.
        const QSizeF fitted = QSizeF(m_picture.size()).scaled(QSizeF(previewSide, previewSide), Qt::KeepAspectRatio);
        const QRectF target(x + (previewSide - fitted.width()) / 2, middle - fitted.height() / 2, fitted.width(),
                            fitted.height());
        QPainterPath corners;
        corners.addRoundedRect(target, 3, 3);
        // The rounded clip is for the picture alone; without the save and restore it would also
        // cut away the text drawn next.
        painter.save();
        painter.setClipPath(corners);
        painter.drawImage(target, m_picture);
        painter.restore();
        x += previewSide + 8;
    } else if (!m_symbol.isEmpty()) {
        const QColor secondary = palette().color(QPalette::PlaceholderText);
        const QPixmap symbol =
            SymbolImage::pixmap(m_symbol, QSize(symbolSize, symbolSize), secondary, devicePixelRatioF());
        painter.drawPixmap(QPoint(x + (symbolFrame - symbolSize) / 2, middle - symbolSize / 2), symbol);
        x += symbolFrame + 8;
    }

    painter.setFont(textFont());
    painter.setPen(palette().color(QPalette::WindowText));
    // In a button 200 wide with a picture and a padding of 7, the text gets 200 - 37 - 7 = 156
    // pixels. A button too narrow for its preview gets 0 rather than a negative width.
    const QRect textRect(x, 0, std::max(width() - x - m_trailingPadding, 0), firstLine);
    // The text is one line already; its end is cut with an ellipsis.
    const QString shown =
        painter.fontMetrics().elidedText(LiteralText::shown(text()), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// ---- ClipboardRow

const QString ClipboardRow::addedToTasksMessage = QStringLiteral("Added to Tasks");
// Both messages are used by the row's buttons and by its context menu.
const QString ClipboardRow::addedToNotesMessage = QStringLiteral("Added to Notes");

ClipboardRow::ClipboardRow(const Clip& clip, AppStore& store, ViewContext& app, ClipCopier& copier,
                           ClipThumbnails& thumbnails, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_app(app)
    , m_copier(copier)
    , m_thumbnails(thumbnails)
    , m_clip(withoutImageBytes(clip))
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_copy = new ClipCopyButton(this);
    connect(m_copy, &QAbstractButton::clicked, this, &ClipboardRow::copy);

    m_bar = new ActionBar(this);
    auto* barLayout = new QHBoxLayout(m_bar);
    barLayout->setContentsMargins(5, 0, 3, 0);
    barLayout->setSpacing(0);
    // The id is read at the click, so it is that of the clip the row shows then. It is passed as a
    // temporary copy, because the change can come back through setClip() and replace m_clip while
    // the call is still running.
    m_pin = new VelmoAction(
        QStringLiteral("pin"), QStringLiteral("Pin"), false, std::nullopt, false,
        [this] { m_store.clips().togglePin(QUuid(m_clip.id)); }, m_bar);
    m_task = new VelmoAction(
        QStringLiteral("text.badge.plus"), QStringLiteral("Add to Tasks"), false, std::nullopt, false,
        [this] { add(true); }, m_bar);
    m_note = new VelmoAction(
        QStringLiteral("square.and.pencil"), QStringLiteral("Add to Notes"), false, std::nullopt, false,
        [this] { add(false); }, m_bar);
    for (VelmoAction* action : {m_pin, m_task, m_note}) {
        barLayout->addWidget(action);
        // The filter sees the focus enter and leave each control, which is how the row learns when
        // to show or hide the bar.
        action->installEventFilter(this);
    }
    m_copy->installEventFilter(this);
    // The bar is faded, not hidden: Qt gives no focus to a hidden widget, so Tab could not reach
    // the actions and bring the bar into view.
    m_bar->setGraphicsEffect(new QGraphicsOpacityEffect(m_bar));

    m_pinMark = new SymbolView(QStringLiteral("pin.fill"), 10, this);
    m_pinMark->setColorRole(QPalette::PlaceholderText);
    m_pinMark->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A mark for the eye only: the pin button says the same to a screen reader.
    m_pinMark->setAccessibleName(QString());
    m_pinMark->setFocusPolicy(Qt::NoFocus);

    connect(&store.settings(), &SettingsStore::changed, this, &ClipboardRow::refresh);
    // The signal goes out for any finished picture, so each row checks the name. A clip without an
    // image file holds an empty optional, which equals no string.
    connect(&thumbnails, &ClipThumbnails::ready, this, [this](const QString& imageFile) {
        if (m_clip.imageFile == imageFile)
            refresh();
    });
    // Has to come last, as refresh() uses the button, the bar with its effect, the three actions
    // and the pin mark.
    refresh();
}

ClipboardRow::~ClipboardRow() = default;

void ClipboardRow::setClip(const Clip& clip)
{
    // Every change of the history reaches every row: one whose clip is as it was does nothing.
    // The image is known by its file's name, a digest of its bytes.
    Clip next = withoutImageBytes(clip);
    // Both sides lack the image bytes, so this compares the remaining fields of the clip.
    if (next == m_clip)
        return;
    m_clip = std::move(next);
    refresh();
}

// Focus counts at any depth, which takes in the actions inside the bar. With action names switched
// on the answer is always true.
bool ClipboardRow::showsActions() const
{
    const QWidget* focus = QApplication::focusWidget();
    return m_hovered || (focus && isAncestorOf(focus)) || m_store.settings().current().showLabels;
}

QList<QWidget*> ClipboardRow::focusChain() const
{
    QList<QWidget*> chain{m_copy, m_pin};
    // isHidden() tells whether the action itself was hidden, not whether it is on screen, so the
    // chain is also right before the page is shown. Both add actions are shown or hidden together,
    // so one check does for the two.
    if (!m_task->isHidden())
        chain += {m_task, m_note};
    return chain;
}

// Recomputes everything from the current state and can be called at any time, in any order with
// the events. The labels and the visibility of the actions are set before layoutRow(), because the
// bar's size hint depends on them.
void ClipboardRow::refresh()
{
    const bool labels = m_store.settings().current().showLabels;
    const bool pinned = m_clip.pinned;
    const bool textual = m_clip.kind == ClipKind::text || m_clip.kind == ClipKind::link;

    // QAbstractButton takes an ampersand in its text as the mark of a shortcut key, so clip text
    // goes through LiteralText first; paintEvent() uses the matching LiteralText::shown().
    m_copy->setText(LiteralText::literal(ClipboardHistoryList::displayText(m_clip)));
    m_copy->setAccessibleName(ClipboardHistoryList::copyLabel(m_clip));
    m_copy->setToolTip(ClipboardHistoryList::toolTip(m_clip, m_store.now()));
    // The wider padding keeps the text clear of the pin mark, which ends 8 pixels from the edge
    // and so has 18 left for itself and the gap. With names shown there is no mark, and 7 is
    // enough.
    m_copy->setTrailingPadding(pinned && !labels ? 26 : 7);

    loadThumbnail();
    QString symbol;
    // The symbol stands in while a picture is still being made and for image data that gives none.
    // Plain text has no symbol.
    if (m_thumbnail.isNull()) {
        switch (m_clip.kind) {
        case ClipKind::link: symbol = QStringLiteral("link"); break;
        case ClipKind::image: symbol = QStringLiteral("photo"); break;
        case ClipKind::files: symbol = QStringLiteral("doc"); break;
        case ClipKind::text: break;
        }
    }
    m_copy->setPreview(symbol, m_thumbnail);

    m_pin->setSymbol(pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"));
    m_pin->setLabel(pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    // A clip already added from this row shows a checkmark, and the disabled button cannot add it
    // twice.
    m_task->setSymbol(m_addedTask ? QStringLiteral("checkmark") : QStringLiteral("text.badge.plus"));
    m_task->setEnabled(!m_addedTask);
    m_note->setSymbol(m_addedNote ? QStringLiteral("checkmark") : QStringLiteral("square.and.pencil"));
    m_note->setEnabled(!m_addedNote);
    for (VelmoAction* action : {m_pin, m_task, m_note})
        action->setShowsLabel(labels);
    m_task->setVisible(textual);
    m_note->setVisible(textual);

    const bool shows = showsActions();
    // The cast relies on the constructor having given the bar an opacity effect; replacing it with
    // another kind of effect breaks this line.
    static_cast<QGraphicsOpacityEffect*>(m_bar->graphicsEffect())->setOpacity(labels || shows ? 1 : 0);
    // Hidden actions take no clicks: the click reaches the row's copy button beneath.
    m_bar->setAttribute(Qt::WA_TransparentForMouseEvents, !labels && !shows);
    // ActionBar fills its own background in paintEvent().
    m_bar->setAutoFillBackground(false);
    // The mark sits where the bar appears, so it gives way as soon as the actions show; the pin
    // button then tells the state.
    m_pinMark->setVisible(!labels && pinned && !shows);
    layoutRow();
    // The height hint changes with the names setting, so the parent's layout has to ask for it
    // again.
    updateGeometry();
    update();
}

QSize ClipboardRow::sizeHint() const
{
    const bool labels = m_store.settings().current().showLabels;
    // With names shown and a bar 20 pixels high, the row asks for 32 + 20 + 3 = 55 pixels;
    // otherwise for 32.
    return QSize(200, labels ? lineHeight + m_bar->sizeHint().height() + 3 : lineHeight);
}

// Places the children by hand because they overlap, which a box layout would not allow. Runs on
// each resize and from refresh(), since the bar's width changes with its labels and visible
// actions.
void ClipboardRow::layoutRow()
{
    const bool labels = m_store.settings().current().showLabels;
    const int w = width();
    m_copy->setGeometry(0, 0, w, labels ? height() : lineHeight);
    const QSize bar = m_bar->sizeHint();
    // In a row 300 wide, a bar of 180 starts at x 120. In a row narrower than the bar it starts at
    // 0 and is cut to the row's width.
    if (labels) {
        // A second line, the named actions at its right.
        m_bar->setGeometry(std::max(w - bar.width(), 0), lineHeight, std::min(bar.width(), w), bar.height());
    } else {
        m_bar->setGeometry(std::max(w - bar.width(), 0), (lineHeight - bar.height()) / 2, std::min(bar.width(), w),
                           bar.height());
    }
    const QSize mark = m_pinMark->sizeHint();
    m_pinMark->setGeometry(w - 8 - mark.width(), (lineHeight - mark.height()) / 2, mark.width(), mark.height());
    // The order matters: the bar has to cover the end of the button's text, and the mark comes
    // above both.
    m_bar->raise();
    m_pinMark->raise();
}

// Tells three cases apart: a clip without an image file has no picture and waits for none; no
// answer from the cache means the picture is being made, and its `ready` signal brings the row
// back here through refresh(); a null image means the data gave no picture, and the symbol stays.
void ClipboardRow::loadThumbnail()
{
    m_thumbnail = QImage();
    m_thumbnailPending = false;
    if (!m_clip.imageFile)
        return;
    const std::optional<QImage> picture = m_thumbnails.picture(m_clip);
    m_thumbnailPending = !picture;
    m_thumbnail = picture.value_or(QImage());
}

void ClipboardRow::copy()
{
    // Closing the panel may take this row down: nothing of it is used afterwards. The store's
    // record is copied, whose image is read from its file (or is still held, before a save).
    ClipCopier& copier = m_copier;
    // A copy, since the member goes with the row if closing the panel deletes it.
    const QUuid id = m_clip.id;
    copier.copyClipBack(id);
}

void ClipboardRow::add(bool toTasks)
{
    // Adding changes the store, which may rebuild the page and delete this row before the call
    // returns. The guarded pointer shows whether the row is still there, and the message goes out
    // through the local `app` either way.
    const QPointer<ClipboardRow> self(this);
    ViewContext& app = m_app;
    const QUuid id = m_clip.id;
    if (toTasks)
        m_store.clips().addToTask(id);
    else
        m_store.clips().addToNote(id);
    // The checkmark lasts as long as the row.
    if (self) {
        (toTasks ? m_addedTask : m_addedNote) = true;
        refresh();
    }
    app.messages().notify(toTasks ? addedToTasksMessage : addedToNotesMessage);
}

// The row owns the menu until something deletes it sooner, as contextMenuEvent() arranges. The
// pin, add and delete entries capture the id now, so they act on the clip the menu was opened for
// even if setClip() changes the row meanwhile.
QMenu* ClipboardRow::makeContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_WindowPropagation);
    const QUuid id = m_clip.id;
    AppStore& store = m_store;
    ViewContext& app = m_app;
    menu->addAction(QStringLiteral("Copy again"), this, &ClipboardRow::copy);
    // With the row as context object, Qt drops the connection when the row is deleted. The lambda
    // itself uses the store and the id, not the row.
    menu->addAction(m_clip.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"), this,
                    [&store, id] { store.clips().togglePin(id); });
    if (m_clip.kind == ClipKind::text || m_clip.kind == ClipKind::link) {
        // Unlike the row's buttons, the menu can add the clip again.
        menu->addAction(QStringLiteral("Add to Tasks"), this, [&store, &app, id] {
            store.clips().addToTask(id);
            app.messages().notify(addedToTasksMessage);
        });
        menu->addAction(QStringLiteral("Add to Notes"), this, [&store, &app, id] {
            store.clips().addToNote(id);
            app.messages().notify(addedToNotesMessage);
        });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete"), this, [&store, id] { store.clips().remove(id); });
    return menu;
}

void ClipboardRow::paintEvent(QPaintEvent*)
{
    // Only the hover tint is painted here; the children draw the rest.
    if (!m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(shape, primary(*this, 0.035));
}

void ClipboardRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    refresh();
}

void ClipboardRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    refresh();
}

void ClipboardRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutRow();
}

// The hover tint is derived from the palette, so switching between light and dark needs a repaint.
void ClipboardRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

void ClipboardRow::contextMenuEvent(QContextMenuEvent* event)
{
    // The row the menu is for takes the keyboard: closing the menu (Escape) returns it there,
    // and Tab goes on from this row.
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        m_copy->setFocus(Qt::OtherFocusReason);
    QMenu* menu = makeContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once, so the menu has to live on the heap and delete itself on closing.
    menu->popup(event->globalPos());
    event->accept();
}

// Watches the copy button and the three actions. Events pass on to the control as usual, except
// for a Delete or Backspace that removes the clip.
bool ClipboardRow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // The actions show while the keyboard is anywhere in the row. Between two controls of
        // the row the focus is briefly nowhere: wait for where it lands.
        const QPointer<ClipboardRow> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->refresh();
            },
            Qt::QueuedConnection);
    }
    // The age in the tool tip is counted when it shows.
    if (watched == m_copy && event->type() == QEvent::ToolTip)
        m_copy->setToolTip(ClipboardHistoryList::toolTip(m_clip, m_store.now()));
    if (watched == m_copy && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only the bare key deletes; Shift+Delete, for one, goes on to the button.
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && key->modifiers() == Qt::NoModifier) {
            // Removing the clip may take the row down during the call, so the id is copied and
            // nothing of the row is used before returning. Returning true also keeps the event
            // from going on to the button.
            const QUuid id = m_clip.id;
            m_store.clips().remove(id);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmo

#include "moc_ClipboardRow.cpp"
