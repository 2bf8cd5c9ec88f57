#include "InPlaceConfirmation.h"

#include "DashboardControls.h"
#include "LazyRowList.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace velmo {

namespace {

constexpr int margin = 8;
constexpr int widest = 360;
constexpr int narrowest = 200;

// Screen readers meet the question as a dialog named by its title, as they would a window.
QAccessibleInterface* confirmationAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("velmo::InPlaceConfirmation") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
    return nullptr;
}

// Where a question asked from `start` may stand, when its caller chose no view: not inside a
// list that builds its rows itself.
// Such a list drops, rebuilds and raises its rows as the page scrolls or its entries change (a
// menu closing, the take's state published anew), and a question in a row went with it: hidden,
// or left in a row that was no longer shown, so the tree listed buttons of no size that no click
// reached. The view around the list stays.
QWidget* outsideRowLists(QWidget* start)
{
    QWidget* outside = start;
    for (QWidget* up = start; up && !up->isWindow(); up = up->parentWidget())
        if (qobject_cast<LazyRowList*>(up))
            outside = up->parentWidget();
    return outside;
}

// The questions on screen, few at a time: asked on every poll of the pointer.
std::vector<const InPlaceConfirmation*>& openQuestions()
{
    static std::vector<const InPlaceConfirmation*> open;
    return open;
}

void forget(const InPlaceConfirmation* question)
{
    auto& open = openQuestions();
    open.erase(std::remove(open.begin(), open.end(), question), open.end());
}

bool isMousePress(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
           || type == QEvent::MouseButtonDblClick;
}

} // namespace

InPlaceConfirmation::InPlaceConfirmation(const QString& title, const QString& detail, QWidget* asking, QWidget* host)
    : QFrame(nullptr)
    , m_asking(asking)
    , m_host(host)
{
    static const bool registered = [] {
        QAccessible::installFactory(confirmationAccessible);
        return true;
    }();
    Q_UNUSED(registered);
    setObjectName(QStringLiteral("inPlaceConfirmation"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(title);
    setAccessibleDescription(detail);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(DashboardControls::sizedFont(font(), 14, QFont::DemiBold));
    column->addWidget(m_title);
    m_detail = new QLabel(detail, this);
    // Titles inside the message come from the user or the cloud: shown as they stand.
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    m_detail->setFont(DashboardControls::sizedFont(font(), 12));
    m_detail->setVisible(!detail.isEmpty());
    column->addWidget(m_detail);
    column->addSpacing(6);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    m_buttons->addStretch(1);
    column->addLayout(m_buttons);

    // Until it opens it stands in the view it prefers, so that it goes with that view.
    setParent(m_host ? m_host.data() : outsideRowLists(asking ? asking->parentWidget() : nullptr));
    hide();
}

InPlaceConfirmation::~InPlaceConfirmation()
{
    forget(this);
    qApp->removeEventFilter(this);
}

bool InPlaceConfirmation::isAskingIn(const QWidget* window)
{
    return window && std::any_of(openQuestions().begin(), openQuestions().end(), [window](const auto* question) {
               return question->isVisible() && question->window() == window;
           });
}

QString InPlaceConfirmation::text() const
{
    return m_title->text();
}

QString InPlaceConfirmation::informativeText() const
{
    return m_detail->text();
}

QPushButton* InPlaceConfirmation::addButton(const QString& text, Role role)
{
    // The text as it reads: an ampersand is no mnemonic.
    auto* button = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
    button->setAccessibleName(text);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoDefault(false);
    // The cancelling button leads, the one that acts trails, as the desktop's dialogs have them.
    if (role == Role::cancel)
        m_buttons->insertWidget(1, button);
    else
        m_buttons->addWidget(button);
    m_roles.emplace_back(button, role);
    if (!m_default && role == Role::cancel)
        m_default = button;
    // Handlers the caller connects run first; the question closes after them.
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        QTimer::singleShot(0, this, [this, button] { finish(button); });
    });
    return button;
}

void InPlaceConfirmation::setDefaultButton(QPushButton* button)
{
    m_default = button;
}

QWidget* InPlaceConfirmation::hostFor(QWidget* start, QSize size)
{
    QWidget* host = start;
    for (QWidget* up = start; up; up = up->parentWidget()) {
        host = up;
        // A list that places its rows itself raises them over anything else: the question
        // stands in the view around it.
        const bool rowList = up->inherits("velmo::LazyRowList");
        if (!rowList && up->width() >= size.width() + 2 * margin && up->height() >= size.height() + 2 * margin)
            return up;
        // No further out than what the page scrolls, or the window.
        if (up->isWindow() || qobject_cast<QAbstractScrollArea*>(up->parentWidget()))
            break;
    }
    return host;
}

QSize InPlaceConfirmation::sizeWithin(int hostWidth) const
{
    const int width = std::clamp(hostWidth - 2 * margin, std::min(narrowest, hostWidth), widest);
    return {width, std::max(layout()->totalHeightForWidth(width), layout()->totalMinimumSize().height())};
}

QRect InPlaceConfirmation::placement(QSize host, QRect asking, QSize size, int room)
{
    const auto within = [](int start, int length, int low, int high) {
        return std::clamp(start, low, std::max(low, high - length));
    };
    QRect frame(QPoint(), size);
    frame.moveLeft(within(asking.center().x() - size.width() / 2, size.width(), room, host.width() - room));
    if (asking.bottom() + 1 + 6 + size.height() <= host.height() - room)
        frame.moveTop(asking.bottom() + 1 + 6);
    else if (asking.top() - 6 - size.height() >= room)
        frame.moveTop(asking.top() - 6 - size.height());
    else
        frame.moveTop(within(asking.center().y() - size.height() / 2, size.height(), room, host.height() - room));
    return frame;
}

void InPlaceConfirmation::place()
{
    if (!m_host)
        return;
    const QSize size = sizeWithin(m_host->width());
    QRect asking(QPoint(m_host->width() / 2, m_host->height() / 2), QSize(0, 0));
    if (m_asking && m_host->isAncestorOf(m_asking))
        asking = QRect(m_asking->mapTo(m_host, QPoint()), m_asking->size());
    const QRect frame = placement(m_host->size(), asking, size, margin);
    if (geometry() != frame)
        setGeometry(frame);
}

void InPlaceConfirmation::open()
{
    // The view preferred, else the nearest around the control that asked, that has room.
    // A view chosen by the caller (a card that holds the question) is kept; otherwise the
    // search leaves the rows a list builds itself.
    QWidget* start = m_host ? m_host.data() : outsideRowLists(m_asking ? m_asking->parentWidget() : nullptr);
    if (start) {
        const int width = std::min(start->width(), widest + 2 * margin);
        m_host = hostFor(start, sizeWithin(std::max(width, narrowest + 2 * margin)));
    }
    if (m_host) {
        if (parentWidget() != m_host)
            setParent(m_host);
        m_host->installEventFilter(this);
    }
    if (!m_host) {
        // Nowhere to ask: nothing is done, as if cancelled.
        QTimer::singleShot(0, this, [this] { finish(nullptr); });
        return;
    }
    if (!m_default && !m_roles.empty())
        m_default = m_roles.front().first;
    place();
    raise();
    show();
    openQuestions().push_back(this);
    qApp->installEventFilter(this);
    // The page scrolls the question into its view, the control that asked with it when both fit.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up); scroll && scroll->widget()) {
            scroll->ensureWidgetVisible(this, 0, margin);
            break;
        }
    if (m_default)
        m_default->setFocus(Qt::OtherFocusReason);
}

void InPlaceConfirmation::finish(QAbstractButton* button)
{
    if (std::exchange(m_finished, true))
        return;
    m_clicked = button;
    forget(this);
    qApp->removeEventFilter(this);
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    // The user goes on from the control that asked, when it is still there to act on.
    if (hadFocus && m_asking && m_asking->isVisible() && m_asking->isEnabled())
        m_asking->setFocus(Qt::OtherFocusReason);
    Q_EMIT finished();
    deleteLater();
}

bool InPlaceConfirmation::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host) {
        if (event->type() == QEvent::Resize && isVisible())
            place();
        else if (event->type() == QEvent::HideToParent && !m_finished)
            // The view it asked about went away: nothing is done.
            QTimer::singleShot(0, this, [this] { finish(nullptr); });
    }
    // Clicks elsewhere in the window wait for the answer, as they would under a dialog.
    if (isVisible() && isMousePress(event->type()) && watched->isWidgetType()) {
        auto* target = static_cast<QWidget*>(watched);
        if (target->window() == window() && target != this && !isAncestorOf(target))
            return true;
    }
    return false;
}

bool InPlaceConfirmation::focusNextPrevChild(bool next)
{
    std::vector<QWidget*> order;
    for (int index = 0; index < m_buttons->count(); ++index)
        if (QWidget* button = m_buttons->itemAt(index)->widget(); button && button->isVisible() && button->isEnabled())
            order.push_back(button);
    if (order.empty())
        return false;
    const auto at = std::find(order.begin(), order.end(), QApplication::focusWidget());
    qsizetype index = at == order.end() ? 0 : (at - order.begin()) + (next ? 1 : -1);
    index = (index + qsizetype(order.size())) % qsizetype(order.size());
    order[size_t(index)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void InPlaceConfirmation::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        for (const auto& [button, role] : m_roles)
            if (role == Role::cancel) {
                button->click();
                return;
            }
        finish(nullptr);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        QPushButton* target = focused && isAncestorOf(focused) ? focused : m_default;
        if (target) {
            target->click();
            return;
        }
    }
    QFrame::keyPressEvent(event);
}

void InPlaceConfirmation::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // Opaque over whatever it stands on (a card's picture), with an edge that sets it apart.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlpha(255);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.25f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(shape);
}

} // namespace velmo

#include "moc_InPlaceConfirmation.cpp"
