#include "QuickCapturePanel.h"

#include "QuickCaptureModel.h"
#include "WindowShape.h"

#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "store/AppStore.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegion>
#include <QTextBlock>
#include <QVBoxLayout>

namespace velmo {

// The panel's text field: one visible line; Return submits and Escape closes instead of
// editing. A draft pasted with line breaks keeps them, since each line becomes a task.
class CaptureField : public QPlainTextEdit {
public:
    std::function<void()> onSubmit;
    std::function<void()> onEscape;

    explicit CaptureField(QWidget* parent) : QPlainTextEdit(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setTabChangesFocus(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QPlainTextEdit::NoWrap);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        document()->setDocumentMargin(2);
        QFont font = this->font();
        font.setPixelSize(18);
        setFont(font);
        // Exactly one line: a second one must not peek in under the first.
        setFixedHeight(QFontMetrics(font).lineSpacing() + 2 * int(document()->documentMargin()));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            if (onSubmit)
                onSubmit();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            if (onEscape)
                onEscape();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    void insertFromMimeData(const QMimeData* source) override
    {
        QPlainTextEdit::insertFromMimeData(source);
        showStart();
    }

public:
    // The field shows one line: with several, the caret goes to the start so the first shows
    // rather than the last, often empty one after a pasted line break.
    void showStart()
    {
        moveCursor(document()->blockCount() > 1 ? QTextCursor::Start : QTextCursor::End);
        ensureCursorVisible();
    }
};

QuickCapturePanel::QuickCapturePanel(QuickCaptureModel& model, std::function<void()> close)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_model(model)
    , m_close(std::move(close))
{
    setObjectName(QStringLiteral("quickCapturePanel"));
    setWindowTitle(QStringLiteral("Quick capture"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(panelWidth, panelHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 0, 22, 0);
    layout->setSpacing(8);
    layout->addStretch(1);
    m_field = new CaptureField(this);
    m_field->setObjectName(QStringLiteral("quickCaptureField"));
    layout->addWidget(m_field);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("quickCaptureMessage"));
    m_message->setWordWrap(true);
    m_message->hide();
    layout->addWidget(m_message);
    layout->addStretch(1);

    m_field->onSubmit = [this] { submit(); };
    m_field->onEscape = [this] {
        if (m_close)
            m_close();
    };
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_updatingField)
            m_model.setText(m_field->toPlainText());
    });
    connect(&m_model, &QuickCaptureModel::textChanged, this, &QuickCapturePanel::updateText);
    connect(&m_model, &QuickCaptureModel::noteChanged, this, &QuickCapturePanel::updateMode);
    connect(&m_model, &QuickCaptureModel::pinTaskChanged, this, &QuickCapturePanel::updateMode);
    connect(&m_model, &QuickCaptureModel::errorChanged, this, &QuickCapturePanel::updateMessage);
    m_focusRequests = connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
                              [this](const QString& name, QObject*) {
                                  if (name == notification::captureFocus)
                                      focusField();
                              });

    updateText();
    updateMode();
    updateMessage();
    applyAppearance();
}

QuickCapturePanel::~QuickCapturePanel()
{
    disconnect(m_focusRequests);
}

void QuickCapturePanel::applyAppearance()
{
    m_black = m_model.store().settings().current().appBackdrop == AppBackdrop::black;
    QPalette palette = m_black ? QPalette(QColor(0x2a, 0x2a, 0x2a), Qt::black) : QPalette();
    if (m_black) {
        palette.setColor(QPalette::Text, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::Base, Qt::black);
        palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    }
    setPalette(palette);
    QPalette secondary = palette;
    QColor caption = palette.color(QPalette::WindowText);
    caption.setAlphaF(0.6);
    secondary.setColor(QPalette::WindowText, caption);
    m_message->setPalette(secondary);
    update();
}

void QuickCapturePanel::focusField()
{
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->showStart();
}

void QuickCapturePanel::renewStaleWindow()
{
    // After one of its windows loses the keyboard, Qt waits a moment before it calls the
    // application inactive, in case another of its windows takes the keyboard. A panel shown
    // again within that moment (saved, then summoned right away) gets the keyboard back from
    // the window manager, but Qt, which still counts the window as focused, sees no change and
    // never activates it: no caret, and typed keys are lost. Qt lets go of a window it
    // destroys, and activates the new one when the keyboard reaches it.
    if (!isVisible() && windowHandle() && QGuiApplication::focusWindow() == windowHandle())
        destroy();
}

QString QuickCapturePanel::placeholder() const
{
    return m_field->placeholderText();
}

QWidget* QuickCapturePanel::field() const
{
    return m_field;
}

QString QuickCapturePanel::fieldText() const
{
    return m_field->toPlainText();
}

QString QuickCapturePanel::message() const
{
    return m_message->isVisibleTo(this) ? m_message->text() : QString();
}

void QuickCapturePanel::updateMode()
{
    if (m_model.note()) {
        m_field->setPlaceholderText(QStringLiteral("Write a note"));
        m_field->setAccessibleName(QStringLiteral("New note"));
    } else if (m_model.pinTask()) {
        m_field->setPlaceholderText(QStringLiteral("Add and pin a task"));
        m_field->setAccessibleName(QStringLiteral("New pinned task"));
    } else {
        m_field->setPlaceholderText(QStringLiteral("Add a task"));
        m_field->setAccessibleName(QStringLiteral("New task"));
    }
}

void QuickCapturePanel::updateText()
{
    if (m_field->toPlainText() == m_model.text())
        return;
    m_updatingField = true;
    m_field->setPlainText(m_model.text());
    m_field->showStart();
    m_updatingField = false;
}

void QuickCapturePanel::updateMessage()
{
    const std::optional<QString> error = m_model.error();
    m_message->setText(error.value_or(QString()));
    m_message->setVisible(error.has_value());
    const int target = error ? panelHeightWithMessage : panelHeight;
    if (height() != target)
        setFixedSize(panelWidth, target);
}

void QuickCapturePanel::submit()
{
    if (m_model.save() && m_close)
        m_close();
}

bool QuickCapturePanel::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate)
        Q_EMIT deactivated();
    return QWidget::event(event);
}

void QuickCapturePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, 18, 18);
    painter.fillPath(shape, m_black ? QColor(Qt::black) : palette().color(QPalette::Window));
    // A hairline border in the text colour at 12 %.
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.12);
    QPainterPath outline;
    outline.addRoundedRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25), 18, 18);
    painter.setPen(QPen(border, 0.5));
    painter.drawPath(outline);
}

void QuickCapturePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Without a compositor a translucent window shows black where it paints nothing; the
    // window takes the rounded shape instead.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 18, 18);
    setMask(WindowShape::region(shape, size()));
}

void QuickCapturePanel::mousePressEvent(QMouseEvent* event)
{
    // The panel moves when dragged by its background.
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void QuickCapturePanel::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

} // namespace velmo

#include "moc_QuickCapturePanel.cpp"
