#include "DashboardControls.h"

#include "VelmoStyle.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace velmo::DashboardControls {

namespace {

// A question's final size is known only once QMessageBox has laid it out as it shows: it is
// placed then, before the window is mapped.
class ConfirmationSheet : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        centreOverOwner(*this);
    }
};

// Page Up and Page Down scroll any scroll area; a long list also goes to its start and its end
// with Home and End (Ctrl+Home and Ctrl+End from a field, which keeps Home and End for its
// caret). Keys a row or a field inside uses never arrive here.
class ListScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        QScrollBar* bar = verticalScrollBar();
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        const bool plain = modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier;
        if (plain && event->key() == Qt::Key_Home) {
            bar->triggerAction(QAbstractSlider::SliderToMinimum);
            return;
        }
        if (plain && event->key() == Qt::Key_End) {
            bar->triggerAction(QAbstractSlider::SliderToMaximum);
            return;
        }
        QScrollArea::keyPressEvent(event);
    }

    // The focus moves on by itself when the control holding it is hidden or disabled (a take's
    // Stop button when the take ends, a setup control while the page refreshes): the list stays
    // where the user left it rather than scrolling to whichever control comes next. Tab and
    // Shift+Tab still bring the control they reach into view.
    bool focusNextPrevChild(bool next) override
    {
        const QWidget* focused = window()->focusWidget();
        if (focused && isAncestorOf(focused) && (!focused->isVisible() || !focused->isEnabled()))
            return QWidget::focusNextPrevChild(next);
        return QScrollArea::focusNextPrevChild(next);
    }
};

} // namespace

QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QLineEdit* plainField(const QString& placeholder, const QString& accessibleName, int pixelSize, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(accessibleName);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setFont(sizedFont(field->font(), pixelSize));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    field->setBackgroundRole(QPalette::Window);
    field->setAutoFillBackground(false);
    return field;
}

QScrollArea* listScrollArea(QWidget* content, QWidget* parent)
{
    auto* scroll = new ListScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // The scroll area paints its content by default; the list shows the dashboard's backdrop.
    content->setAutoFillBackground(false);
    return scroll;
}

QMessageBox* confirmationSheet(const QString& title, const QString& detail, QWidget* parent)
{
    auto* sheet = new ConfirmationSheet(parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The colours the asking view is drawn in: the dark dashboard's, not the desktop's.
    if (parent)
        VelmoStyle::adoptPalette(*sheet, *parent);
    sheet->setAutoFillBackground(true);
    // The title is still the window's name for screen readers.
    sheet->setWindowTitle(title);
    sheet->setIcon(QMessageBox::Warning);
    sheet->setTextFormat(Qt::PlainText);
    sheet->setText(title);
    sheet->setInformativeText(detail);
    return sheet;
}

void centreOverOwner(QWidget& sheet)
{
    const QWidget* owner = sheet.parentWidget() ? sheet.parentWidget()->window() : nullptr;
    if (!owner || owner == &sheet)
        return;
    QRect frame(QPoint(), sheet.size());
    frame.moveCenter(owner->geometry().center());
    if (const QScreen* screen = owner->screen()) {
        // Kept on the screen; a sheet larger than the screen keeps its top left corner on it.
        const QRect available = screen->availableGeometry();
        const auto within = [](int start, int length, int low, int high) {
            return std::clamp(start, low, std::max(low, high - length + 1));
        };
        frame.moveLeft(within(frame.left(), frame.width(), available.left(), available.right()));
        frame.moveTop(within(frame.top(), frame.height(), available.top(), available.bottom()));
    }
    sheet.move(frame.topLeft());
}

} // namespace velmo::DashboardControls
