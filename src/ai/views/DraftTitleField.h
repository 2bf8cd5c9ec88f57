#pragma once

#include <QPlainTextEdit>

namespace velmo {

// A suggested task's title: plain text that wraps and grows from one line up to eight before
// it scrolls. A title is one paragraph, so Return adds no line and pasted line breaks become
// spaces.
class DraftTitleField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int maximumLines = 8;

    explicit DraftTitleField(QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    // Replaces the title without touching the undo history or the cursor when it is unchanged.
    void setText(const QString& text);
    // The lines the title takes at the current width.
    int lineCount() const;

Q_SIGNALS:
    // The user changed the title (typing, pasting, an input method); not sent for setText().
    void textEdited(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    bool m_settingText = false;
};

} // namespace velmo
