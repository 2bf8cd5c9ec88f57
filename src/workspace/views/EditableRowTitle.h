#pragma once

#include <QPlainTextEdit>
#include <QUuid>

#include <functional>

namespace velmo {

class ViewContext;

// A task title edited in place: at rest it looks like a wrapped label, a click puts the caret
// in it. Changes reach the store as the user types, Return or leaving the field commits,
// Escape restores the title the edit began with, and an edit that ends empty removes the task.
// While an edit is open it is the coordinator's active edit, so anything that flushes
// editing commits it.
class EditableRowTitle : public QPlainTextEdit {
    Q_OBJECT

public:
    using Update = std::function<void(const QString&)>;
    using Remove = std::function<void()>;

    EditableRowTitle(const QString& title, const QString& label, ViewContext& app, Update update, Remove remove,
                     QWidget* parent = nullptr);

    // A new title from the store. While an edit is open the text being typed is kept.
    void setTitle(const QString& title);
    void setCallbacks(Update update, Remove remove);

    bool isEditing() const { return m_editing; }
    QUuid sessionID() const { return m_sessionID; }
    // Ends the edit, keeping the trimmed text, or removing the task when nothing is left.
    void commit();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void beginEditing();
    void textDidChange();
    void cancel();
    void resignFocus();

    ViewContext& m_app;
    Update m_update;
    Remove m_remove;
    QString m_title;
    QUuid m_sessionID = QUuid::createUuid();
    bool m_editing = false;
    // An input method is composing text that is not final yet.
    bool m_composing = false;
    QString m_original;
};

} // namespace velmo
