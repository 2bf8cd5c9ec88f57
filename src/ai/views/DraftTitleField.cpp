/*
 * A plain-text editor that sets its own fixed height from its laid-out lines and reports the
 * user's edits. Each text change and each resize leads to fitHeight(), while textEdited is held
 * back during setText() by a flag. Line breaks are kept out at the two places where a user would
 * enter them, the Return key and pasting.
 */
#include "DraftTitleField.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

namespace velmo {

DraftTitleField::DraftTitleField(QWidget* parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(2);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        if (!m_settingText)
            Q_EMIT textEdited(toPlainText());
    });
    // No text change has happened yet, so the first height is set by hand.
    fitHeight();
}

void DraftTitleField::setText(const QString& text)
{
    // The review view writes titles back for the field being typed in as well; replacing equal
    // text there would throw the cursor to the start.
    if (toPlainText() == text)
        return;
    // setPlainText() emits textChanged before it returns, so the flag must be set around the call.
    // The height is still fitted.
    m_settingText = true;
    setPlainText(text);
    m_settingText = false;
}

int DraftTitleField::lineCount() const
{
    int lines = 0;
    // A paragraph without laid-out lines counts as one, so an empty field has one line.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() ? std::max(1, block.layout()->lineCount()) : 1;
    return std::max(1, lines);
}

void DraftTitleField::fitHeight()
{
    // The laid-out lines' own heights (a line is a little taller than the font's spacing),
    // up to eight of them; before the first layout, one line of the font.
    qreal linesHeight = 0;
    int lines = 0;
    // Both loops stop at the limit: paragraphs of 5 and 6 lines give 5 + 3 = 8 measured lines.
    for (QTextBlock block = document()->begin(); block.isValid() && lines < maximumLines; block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount() && lines < maximumLines; ++i, ++lines)
            linesHeight += layout->lineAt(i).height();
    }
    if (lines == 0)
        linesHeight = fontMetrics().height();
    // The document margin counts above and below, 2 + 2 = 4 pixels. With no contents margins,
    // three lines of 17.5 give 53 + 4 + 1 = 58.
    const int margins = int(2 * document()->documentMargin()) + contentsMargins().top() + contentsMargins().bottom();
    setFixedHeight(int(std::ceil(linesHeight)) + margins + 1);
}

void DraftTitleField::keyPressEvent(QKeyEvent* event)
{
    // One paragraph: Return belongs to the view around the field.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // An ignored key event goes on to the parent widget.
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Each break character becomes one space, so a Windows line end, which is two characters, leaves
// two spaces. Content without text is dropped.
void DraftTitleField::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText())
        return;
    QString text = source->text();
    for (QChar& c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator
            || c == QChar::LineSeparator)
            c = QLatin1Char(' ');
    }
    insertPlainText(text);
}

void DraftTitleField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // A narrower field wraps into more lines.
    fitHeight();
}

} // namespace velmo

#include "moc_DraftTitleField.cpp"
