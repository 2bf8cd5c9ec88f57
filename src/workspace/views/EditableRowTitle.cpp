#include "EditableRowTitle.h"

#include <QPalette>

#include "TaskTextLayout.h"

#include "ui/EditingSessions.h"
#include "ui/ViewContext.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>

namespace velmo {

EditableRowTitle::EditableRowTitle(const QString& title, const QString& label, ViewContext& app, Update update,
                                   Remove remove, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_app(app)
    , m_update(std::move(update))
    , m_remove(std::move(remove))
{
    setFrameShape(QFrame::NoFrame);
    setFont(TaskTextLayout::font());
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    // Transparent through the palette, not a style sheet: a style sheet stops the dashboard's
    // dark palette from reaching the text, which then draws black on black.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    document()->setDocumentMargin(0);
    setAccessibleName(label);
    setPlainText(title);
    m_title = title;
    setToolTip(title);
    connect(this, &QPlainTextEdit::textChanged, this, &EditableRowTitle::textDidChange);
}

void EditableRowTitle::setCallbacks(Update update, Remove remove)
{
    m_update = std::move(update);
    m_remove = std::move(remove);
}

void EditableRowTitle::setTitle(const QString& title)
{
    m_title = title;
    setToolTip(title);
    if (m_editing)
        return;
    if (toPlainText() != title) {
        const QSignalBlocker quiet(this);
        setPlainText(title);
    }
}

void EditableRowTitle::beginEditing()
{
    if (m_editing)
        return;
    m_original = toPlainText();
    m_editing = true;
    QPointer<EditableRowTitle> self(this);
    m_app.editing().registerEdit(m_sessionID, [self] {
        if (self)
            self->commit();
    });
}

void EditableRowTitle::textDidChange()
{
    if (!m_editing || m_app.editing().activeEditID() != m_sessionID || m_composing)
        return;
    const QString text = toPlainText();
    // An emptied field is not pushed: the end of the edit decides.
    if (text.trimmed().isEmpty())
        return;
    if (m_update)
        m_update(text);
}

void EditableRowTitle::commit()
{
    if (!m_editing)
        return;
    m_editing = false;
    m_composing = false;
    m_app.editing().clearEdit(m_sessionID);
    const QString trimmed = toPlainText().trimmed();
    if (!trimmed.isEmpty()) {
        if (toPlainText() != trimmed) {
            const QSignalBlocker quiet(this);
            setPlainText(trimmed);
        }
        if (m_update)
            m_update(trimmed);
        return;
    }
    // Nothing of the editor is read once the callbacks run: removing the task removes its row.
    const Update update = m_update;
    const Remove remove = m_remove;
    const QString original = m_original;
    if (update)
        update(original);
    if (remove)
        remove();
}

void EditableRowTitle::cancel()
{
    {
        const QSignalBlocker quiet(this);
        setPlainText(m_original);
    }
    m_editing = false;
    m_composing = false;
    m_app.editing().clearEdit(m_sessionID);
    resignFocus();
    // The old title goes back to the store last: nothing of the editor is read after it.
    const Update update = m_update;
    const QString original = m_original;
    if (update)
        update(original);
}

void EditableRowTitle::resignFocus()
{
    if (hasFocus())
        clearFocus();
}

void EditableRowTitle::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    beginEditing();
}

void EditableRowTitle::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // A popup (the input method's candidates, a context menu) takes the focus only for a
    // moment; the edit goes on.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    commit();
}

void EditableRowTitle::keyPressEvent(QKeyEvent* event)
{
    if (m_editing && !m_composing) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Return never inserts a line break. An emptied title removes its task, and the
            // row with it, while commit() runs.
            event->accept();
            const QPointer<EditableRowTitle> self(this);
            commit();
            if (self)
                resignFocus();
            return;
        }
        case Qt::Key_Escape:
            event->accept();
            cancel();
            return;
        default: break;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void EditableRowTitle::inputMethodEvent(QInputMethodEvent* event)
{
    m_composing = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

} // namespace velmo

#include "moc_EditableRowTitle.cpp"
