#pragma once

#include <QSizeF>
#include <QTextEdit>

class QMenu;

#include <functional>
#include <map>

namespace velmo {

// The text view a note's title or body is written in. A rich view adds Bold, Heading, Body and
// Checklist (from the Format menu and its context menu), checklist lines that continue on Return
// and boxes that toggle on a click; a submitting view (the title) turns line breaks into spaces and
// submits on Return and Tab. While an input method composes (preedit text is shown), none of that
// runs and the placeholder is not drawn.
//
// Undo is the document's own history. Formatting a range is one step named "Format"; typing steps
// are named "Typing".
class WritingTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit WritingTextView(QWidget* parent = nullptr);
    ~WritingTextView() override;

    // Hooks, each called at most once per event and only when set.
    std::function<void()> onAttached; // moved into or out of a window
    std::function<void()> onCompositionCommitted; // preedit text was committed
    std::function<void()> onEditingEnded; // lost the keyboard focus
    std::function<void()> onFocused; // took the keyboard focus
    std::function<void()> onSubmit; // Return or Tab in a submitting view

    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& placeholder);
    bool submitsOnReturn() const { return m_submitsOnReturn; }
    void setSubmitsOnReturn(bool submits) { m_submitsOnReturn = submits; }
    bool isRichText() const { return acceptRichText(); }
    void setRichText(bool rich) { setAcceptRichText(rich); }

    // True while an input method shows uncommitted (preedit) text.
    bool hasMarkedText() const;
    // Commits the preedit text as typed and tells the input method; calls no hook.
    void commitMarkedText();
    // The next typing starts a new undo step.
    void breakUndoCoalescing();

    // The name of the step Undo or Redo would take back ("Format", "Typing"), empty when there is
    // none: what the Edit menu shows after "Undo " and "Redo ".
    Q_INVOKABLE QString undoActionName() const;
    Q_INVOKABLE QString redoActionName() const;

    // Space around the text inside the view (the frame does not scroll with the text).
    QSizeF textInset() const { return m_textInset; }
    void setTextInset(const QSizeF& inset);

    // The view's context menu: the usual editing commands, and for a rich view the four formatting
    // commands. The caller owns it.
    QMenu* createContextMenu(const QPoint& position);

    // The base font the bold toggle decides by: the selection's first character, else the font
    // typing would use.
    QTextCharFormat typingFormat() const;

    // Bold's and Checklist's keys. A rich view takes them itself instead of leaving them to the
    // window's shortcuts, which run the moment the key arrives: while an accessibility bus (a
    // screen reader) still holds the letters typed before it, "ship the ", Ctrl+B, "release"
    // typed quickly would bold the wrong letters. Keys the view takes keep their place among the
    // letters.
    static constexpr QKeyCombination boldKey{Qt::ControlModifier, Qt::Key_B};
    static constexpr QKeyCombination checklistKey{Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_L};

public Q_SLOTS:
    void velmoBold();
    void velmoHeading();
    void velmoBody();
    void velmoChecklist();

Q_SIGNALS:
    void undoNamesChanged();

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    enum class FormatKind { bold, heading, body };
    void formatText(FormatKind kind);
    enum class FormattingKey { none, bold, checklist };
    FormattingKey formattingKey(const QKeyEvent& event) const;
    void returnInRichView(QKeyEvent* event);
    bool toggleBoxAt(const QPoint& viewportPoint);
    // Replaces [start, end) as typing does, with the given character format.
    void insertTyped(int start, int end, const QString& text, const QTextCharFormat& format);
    void noteUndoStepAdded();
    void nameTopUndoStep(const QString& name);

    QString m_placeholder;
    QSizeF m_textInset;
    bool m_submitsOnReturn = false;
    // The name of each undo step by where it ends in the document's history (which counts the edits
    // inside a step one by one).
    std::map<int, QString> m_undoNames;
};

} // namespace velmo
