/*
 * Turns keys, input-method text, clicks, pastes and menu commands into edits of one QTextDocument,
 * and keeps a map of undo step names beside that document's own history. Formatting keys, Return
 * and box clicks are tried first and fall through to QTextEdit when they do not apply. Checklist
 * boxes are ordinary characters, so toggling one is a text edit that undo covers. The editing
 * commands refuse to run during composition, because preedit text lies in the block's layout and
 * not in the document. Step names are keyed by availableUndoSteps(), so a step must be named right
 * after its edit block closes.
 */
#include "WritingTextView.h"

#include "notes/NoteRichText.h"
#include "notes/WritingText.h"
#include "text/RtfReader.h"
#include "text/RtfTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmo {

namespace {

const QChar openBoxCharacter(0x2610);
const QChar checkedBoxCharacter(0x2611);
const QString formatStepName = QStringLiteral("Format");
const QString typingStepName = QStringLiteral("Typing");
// The order counts: copying writes the first type, and pasting tries them from first to last.
const QStringList rtfTypes = {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")};

constexpr double bodyPointSize = 15;
constexpr double headingPointSize = 20;

bool isBold(const QTextCharFormat& format)
{
    // DemiBold is the threshold, so heading text counts as bold and Bold on a heading sets it to
    // Normal. A run with no weight of its own is not bold.
    return format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::DemiBold;
}

// The paragraphs a selection touches, [first position, end) with the last paragraph's break
// included when there is one.
std::pair<int, int> paragraphRange(const QTextDocument& document, int start, int end)
{
    const QTextBlock first = document.findBlock(start);
    // Looking up end - 1 leaves out a paragraph the selection only reaches the start of: in
    // "ab\ncd", selecting 0 to 3 gives [0, 3), the first paragraph and its break.
    const QTextBlock last = document.findBlock(end > start ? end - 1 : end);
    const int limit = document.characterCount() - 1; // the end of the text, before the implicit last break
    // In "ab\ncd" the limit is 5, so a caret in "cd" gives min(3 + 3, 5) and the range [3, 5).
    return {first.position(), std::min(last.position() + last.length(), limit)};
}

} // namespace

WritingTextView::WritingTextView(QWidget* parent) : QTextEdit(parent), m_placeholder(QStringLiteral("Write a note…"))
{
    // isRichText() reads this flag, so a view starts plain until setRichText(true).
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_InputMethodEnabled);

    // The connections below belong to this document object; after a setDocument() the undo names
    // would no longer follow the history.
    QTextDocument* text = document();
    connect(text, &QTextDocument::undoCommandAdded, this, [this] { noteUndoStepAdded(); });
    const auto availabilityChanged = [this] {
        // Both counts are zero only when the history is empty. Undoing everything leaves redo
        // steps, so the names survive for Redo.
        if (document()->availableUndoSteps() == 0 && document()->availableRedoSteps() == 0)
            m_undoNames.clear();
        Q_EMIT undoNamesChanged();
    };
    connect(text, &QTextDocument::undoAvailable, this, availabilityChanged);
    connect(text, &QTextDocument::redoAvailable, this, availabilityChanged);
    // Going from three undo steps to two changes no availability, yet the name on offer may
    // differ, so content changes announce it as well.
    connect(text, &QTextDocument::contentsChanged, this, &WritingTextView::undoNamesChanged);
}

WritingTextView::~WritingTextView() = default;

void WritingTextView::setPlaceholder(const QString& placeholder)
{
    m_placeholder = placeholder;
    viewport()->update();
}

void WritingTextView::setTextInset(const QSizeF& inset)
{
    m_textInset = inset;
    // Viewport margins are whole pixels, so 7.5 becomes 8, while textInset() still returns the
    // unrounded value.
    const int width = int(std::lround(inset.width()));
    const int height = int(std::lround(inset.height()));
    setViewportMargins(width, height, width, height);
}

bool WritingTextView::hasMarkedText() const
{
    // Only the caret's paragraph is looked at, since that is where the preedit text is shown.
    const QTextLayout* layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

// Sends the preedit text back as a commit string straight to QTextEdit, bypassing this class's
// inputMethodEvent() so that no hook runs. The input method is reset only while this view has the
// focus, because it is shared by the whole application and may be serving another widget.
void WritingTextView::commitMarkedText()
{
    if (!hasMarkedText())
        return;
    // Copied first, because handling the commit event clears the layout's preedit text.
    const QString preedit = textCursor().block().layout()->preeditAreaText();
    QInputMethodEvent commit;
    commit.setCommitString(m_submitsOnReturn ? WritingText::singleLine(preedit) : preedit);
    QTextEdit::inputMethodEvent(&commit);
    // The input method drops its own composition: what it showed is now typed text.
    if (hasFocus())
        QGuiApplication::inputMethod()->reset();
    viewport()->update();
}

void WritingTextView::breakUndoCoalescing()
{
    // The document merges typing into the last undo step only while it is modified.
    document()->setModified(false);
}

QString WritingTextView::undoActionName() const
{
    const int position = document()->availableUndoSteps();
    if (position == 0)
        return {};
    const auto found = m_undoNames.find(position);
    return found == m_undoNames.end() ? typingStepName : found->second;
}

QString WritingTextView::redoActionName() const
{
    if (document()->availableRedoSteps() == 0)
        return {};
    // The step Redo would bring back ends at the first recorded position beyond the current one.
    // With names at 1 and 4 and the history undone to 1, that is the name at 4.
    const auto next = m_undoNames.upper_bound(document()->availableUndoSteps());
    return next == m_undoNames.end() ? typingStepName : next->second;
}

void WritingTextView::noteUndoStepAdded()
{
    // A new step ends every step that could have been redone; it is typing unless named.
    const int position = document()->availableUndoSteps();
    // With names at 2, 5 and 7, undoing to 2 and typing puts a new step at 3: 5 and 7 go, and 3 is
    // recorded.
    m_undoNames.erase(m_undoNames.lower_bound(position), m_undoNames.end());
    m_undoNames[position] = typingStepName;
    Q_EMIT undoNamesChanged();
}

void WritingTextView::nameTopUndoStep(const QString& name)
{
    // Overwrites the name at the current position, so it must follow endEditBlock(), which
    // announces the step and has it recorded as typing.
    m_undoNames[document()->availableUndoSteps()] = name;
    Q_EMIT undoNamesChanged();
}

QTextCharFormat WritingTextView::typingFormat() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return currentCharFormat();
    QTextCursor first(document());
    // charFormat() describes the character before the cursor, so a selection starting at 4 is read
    // from position 5.
    first.setPosition(cursor.selectionStart() + 1);
    return first.charFormat();
}

// ---- Formatting

void WritingTextView::velmoBold()
{
    formatText(FormatKind::bold);
}
void WritingTextView::velmoHeading()
{
    formatText(FormatKind::heading);
}
void WritingTextView::velmoBody()
{
    formatText(FormatKind::body);
}

void WritingTextView::formatText(FormatKind kind)
{
    if (!isRichText() || hasMarkedText())
        return;
    const QTextCursor selection = textCursor();
    int start = selection.selectionStart();
    int end = selection.selectionEnd();
    // Bold keeps to the exact selection; Heading and Body widen it to whole paragraphs.
    if (kind != FormatKind::bold)
        std::tie(start, end) = paragraphRange(*document(), start, end);

    // Read from the user's own selection, not from the widened range. The size filled in below
    // matters only to the caret case, where it makes the typing size explicit.
    QTextCharFormat base = typingFormat();
    if (!base.hasProperty(QTextFormat::FontPointSize))
        base.setFontPointSize(bodyPointSize);

    // Every run gets the same change: the bold direction is decided once, by the base font.
    QTextCharFormat change;
    switch (kind) {
    // If the selection starts with a bold letter and the rest is normal, everything becomes
    // normal; if it starts with a normal letter, everything becomes bold.
    case FormatKind::bold: change.setFontWeight(isBold(base) ? QFont::Normal : QFont::Bold); break;
    case FormatKind::heading:
        change.setFontPointSize(headingPointSize);
        change.setFontWeight(QFont::DemiBold);
        break;
    case FormatKind::body:
        change.setFontPointSize(bodyPointSize);
        change.setFontWeight(QFont::Normal);
        break;
    }

    // Besides Bold at a caret, this covers Heading and Body in an empty last paragraph, which has
    // no break to include: an empty document gives [0, 0).
    if (start == end) {
        // A caret only changes what typing will use; there is nothing to undo.
        QTextCharFormat typing = base;
        typing.merge(change);
        setCurrentCharFormat(typing);
        return;
    }

    // Closes the typing step first, so the formatting begins a step of its own.
    breakUndoCoalescing();
    QTextCursor range(document());
    range.setPosition(start);
    range.setPosition(end, QTextCursor::KeepAnchor);
    range.beginEditBlock();
    range.mergeCharFormat(change);
    if (kind != FormatKind::bold)
        range.mergeBlockCharFormat(change); // what the paragraphs' ends type in
    range.endEditBlock();
    nameTopUndoStep(formatStepName);

    // For Heading and Body this leaves the whole paragraphs selected, even when the command began
    // at a caret.
    QTextCursor selected = textCursor();
    selected.setPosition(start);
    selected.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(selected);
}

// ---- Checklists

void WritingTextView::velmoChecklist()
{
    if (!isRichText() || hasMarkedText())
        return;
    const QTextCursor selection = textCursor();
    const auto [start, end] = paragraphRange(*document(), selection.selectionStart(), selection.selectionEnd());
    // The range's end may already be the start of the next paragraph, hence end - 1. For an empty
    // last paragraph at [5, 5), max keeps 5 rather than stepping back to the paragraph before. The
    // block is remembered instead of a position because inserted boxes shift positions.
    const QTextBlock last = document()->findBlock(std::max(start, end - 1));

    // Only the boxes change, so each line keeps its own formatting; the whole toggle is one undo
    // step.
    QTextCursor edit(document());
    edit.beginEditBlock();
    for (QTextBlock block = document()->findBlock(start); block.isValid(); block = block.next()) {
        const QString line = block.text();
        const int position = block.position();
        // Each line is decided by itself: in a mixed selection, lines with a box flip and the
        // others gain an open box.
        if (line.startsWith(WritingText::openBox) || line.startsWith(WritingText::checkedBox)) {
            const QChar other = line[0] == openBoxCharacter ? checkedBoxCharacter : openBoxCharacter;
            // Insert the new box after the old one, then remove the old: carets on either side stay
            // on their side.
            edit.setPosition(position + 1);
            // The cursor stands just after the old box, so charFormat() is that box's format and
            // the new one looks the same.
            edit.insertText(QString(other), edit.charFormat());
            edit.setPosition(position);
            edit.setPosition(position + 1, QTextCursor::KeepAnchor);
            edit.removeSelectedText();
        } else {
            edit.setPosition(position);
            // An empty line has no character to copy from, so its box takes the view's current
            // typing format; other lines use that of their first character.
            QTextCharFormat format = currentCharFormat();
            if (!line.isEmpty()) {
                QTextCursor first(document());
                first.setPosition(position + 1);
                format = first.charFormat();
            }
            edit.insertText(WritingText::openBox, format);
        }
        if (block == last)
            break;
    }
    edit.endEditBlock();
    ensureCursorVisible();
}

void WritingTextView::insertTyped(int start, int end, const QString& text, const QTextCharFormat& format)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    if (text.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(text, format);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void WritingTextView::returnInRichView(QKeyEvent* event)
{
    const QTextCursor selection = textCursor();
    const auto [start, end] = paragraphRange(*document(), selection.selectionStart(), selection.selectionEnd());
    // Cutting by document positions relies on plainText() giving one character for each position.
    const QString paragraphs = NoteRichText::plainText(*document()).mid(start, end - start);
    switch (WritingText::returnAction(paragraphs)) {
    case WritingText::ReturnAction::ordinary: {
        // Shift+Return is a paragraph break too: a note's lines are its paragraphs.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), ushort(event->count()));
        // QTextEdit would turn Shift+Return into a line separator inside the paragraph, so it gets
        // a copy of the event without Shift; the original then takes over the copy's accepted
        // state.
        QTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    case WritingText::ReturnAction::endList: insertTyped(start, end, QString(), currentCharFormat()); break;
    case WritingText::ReturnAction::continueList:
        // The newline starts a new paragraph and replaces any selected text, so the break and the
        // new box arrive together.
        insertTyped(selection.selectionStart(), selection.selectionEnd(), QStringLiteral("\n") + WritingText::openBox,
                    currentCharFormat());
        break;
    }
    event->accept();
}

// Returns true only when a box was toggled; on false the press goes on to QTextEdit as a normal
// click.
bool WritingTextView::toggleBoxAt(const QPoint& viewportPoint)
{
    if (!isRichText() || hasMarkedText())
        return false;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    if (!layout)
        return false;
    // The layout works in document coordinates: a click at y 10 with the text scrolled by 200 is
    // at 210.
    const QPointF point =
        QPointF(viewportPoint) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int hit = layout->hitTest(point, Qt::FuzzyHit);
    if (hit < 0)
        return false;
    const int length = document()->characterCount() - 1;
    // A fuzzy hit returns the nearest caret position. For a box at 12, a click on its left half
    // gives 12 and on its right half 13, so the character before the hit is tried too.
    for (const int index : {hit, hit - 1}) {
        if (index < 0 || index >= length)
            continue;
        const QChar character = document()->characterAt(index);
        if (character != openBoxCharacter && character != checkedBoxCharacter)
            continue;
        const QTextBlock block = document()->findBlock(index);
        const QTextLayout* lines = block.layout();
        if (!lines)
            continue;
        const int offset = index - block.position();
        const QTextLine line = lines->lineForTextPosition(offset);
        if (!line.isValid())
            continue;
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        const double left = line.cursorToX(offset);
        const double right = line.cursorToX(offset + 1);
        // Line positions are relative to the paragraph, so its origin is added. In right-to-left
        // text the second edge lies left of the first, which min and abs allow for.
        const QRectF glyph(origin.x() + std::min(left, right), origin.y() + line.y(), std::abs(right - left),
                           line.height());
        // The fuzzy hit also answers for clicks far from any glyph, so the point must lie within
        // two pixels of the box.
        if (!glyph.adjusted(-2, -2, 2, 2).contains(point))
            continue;

        // QTextEdit never sees this press, so the focus has to be taken here.
        setFocus(Qt::MouseFocusReason);
        const QChar other = character == openBoxCharacter ? checkedBoxCharacter : openBoxCharacter;
        QTextCursor edit(document());
        edit.beginEditBlock();
        // Inserting before removing keeps the caret in place: with the box at 12 and the caret at
        // 13, the caret goes to 14 and then back to 13.
        edit.setPosition(index + 1);
        edit.insertText(QString(other), edit.charFormat());
        edit.setPosition(index);
        edit.setPosition(index + 1, QTextCursor::KeepAnchor);
        edit.removeSelectedText();
        edit.endEditBlock();
        return true;
    }
    return false;
}

// ---- Events

// Which of the formatting keys an event is, if any.
WritingTextView::FormattingKey WritingTextView::formattingKey(const QKeyEvent& event) const
{
    if (!isRichText() || isReadOnly())
        return FormattingKey::none;
    // Masking drops flags such as the keypad's, while an extra Shift or Alt still prevents a
    // match.
    const Qt::KeyboardModifiers modifiers = event.modifiers()
                                            & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    const QKeyCombination pressed(modifiers, Qt::Key(event.key()));
    if (pressed == boldKey)
        return FormattingKey::bold;
    if (pressed == checklistKey)
        return FormattingKey::checklist;
    return FormattingKey::none;
}

bool WritingTextView::event(QEvent* event)
{
    // Accepting the override makes Qt deliver the key as a normal press instead of a shortcut;
    // keyPressEvent() then runs the command.
    if (event->type() == QEvent::ShortcutOverride && formattingKey(*static_cast<QKeyEvent*>(event)) != FormattingKey::none) {
        event->accept();
        return true;
    }
    const bool handled = QTextEdit::event(event);
    // Runs after QTextEdit has handled the event, and again on later shows, so the hook must bear
    // repeated calls.
    if ((event->type() == QEvent::ParentChange || event->type() == QEvent::Show) && onAttached)
        onAttached();
    return handled;
}

void WritingTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    // Handling the event may already have passed the focus on, so it is asked for again.
    if (hasFocus() && onFocused)
        onFocused();
}

void WritingTextView::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    // Composition is committed before editing ends, so onEditingEnded sees the finished text.
    // commitMarkedText() calls no hook, so the commit is reported here.
    if (hasMarkedText()) {
        commitMarkedText();
        if (onCompositionCommitted)
            onCompositionCommitted();
    }
    if (onEditingEnded)
        onEditingEnded();
}

void WritingTextView::keyPressEvent(QKeyEvent* event)
{
    switch (formattingKey(*event)) {
    case FormattingKey::bold:
        event->accept();
        velmoBold();
        return;
    case FormattingKey::checklist:
        event->accept();
        velmoChecklist();
        return;
    case FormattingKey::none: break;
    }
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Shift+Tab arrives as Key_Backtab and therefore does not submit.
    const bool isTab = event->key() == Qt::Key_Tab;
    if (m_submitsOnReturn && (isReturn || isTab)) {
        // The composition hook may delete this view, so the pointer is checked before onSubmit is
        // read from it.
        const QPointer<WritingTextView> self(this);
        if (hasMarkedText()) {
            commitMarkedText();
            if (onCompositionCommitted)
                onCompositionCommitted();
        }
        event->accept();
        if (self && onSubmit)
            onSubmit();
        return;
    }
    // During composition Return is left to QTextEdit, so no list logic runs on half-entered text.
    if (isReturn && isRichText() && !hasMarkedText()) {
        returnInRichView(event);
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void WritingTextView::inputMethodEvent(QInputMethodEvent* event)
{
    const bool wasComposing = hasMarkedText();
    const QString commit = event->commitString();
    if (m_submitsOnReturn && std::any_of(commit.begin(), commit.end(), WritingText::isLineBreak)) {
        // Only the commit string is flattened; preedit text, attributes and replacement range pass
        // through unchanged.
        QInputMethodEvent flattened(event->preeditString(), event->attributes());
        flattened.setCommitString(WritingText::singleLine(commit), event->replacementStart(),
                                  event->replacementLength());
        QTextEdit::inputMethodEvent(&flattened);
        event->setAccepted(flattened.isAccepted());
    } else {
        QTextEdit::inputMethodEvent(event);
    }
    viewport()->update(); // the placeholder goes as soon as composition starts
    // The end is judged by the preedit text disappearing, so a commit with no composition before
    // it does not call the hook.
    if (wasComposing && !hasMarkedText() && onCompositionCommitted)
        onCompositionCommitted();
}

void WritingTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && toggleBoxAt(event->position().toPoint())) {
        event->accept();
        return;
    }
    QTextEdit::mousePressEvent(event);
}

QMenu* WritingTextView::createContextMenu(const QPoint& position)
{
    QMenu* menu = createStandardContextMenu(position);
    if (!menu)
        menu = new QMenu(this);
    if (isRichText()) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Bold"), this, &WritingTextView::velmoBold);
        menu->addAction(QStringLiteral("Heading"), this, &WritingTextView::velmoHeading);
        menu->addAction(QStringLiteral("Body"), this, &WritingTextView::velmoBody);
        menu->addAction(QStringLiteral("Checklist / toggle checked"), this, &WritingTextView::velmoChecklist);
    }
    return menu;
}

void WritingTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu(event->pos());
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void WritingTextView::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    if (m_placeholder.isEmpty() || !document()->isEmpty() || hasMarkedText())
        return;
    QPainter painter(viewport());
    const double margin = document()->documentMargin();
    // The document margin lines the placeholder up with the first typed character. A viewport 6
    // wide with a margin of 4 would give -2, which max turns into 0.
    const QRectF area(margin, margin, std::max(0.0, viewport()->width() - 2 * margin), 40);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_placeholder);
}

// ---- Clipboard and drops

bool WritingTextView::canInsertFromMimeData(const QMimeData* source) const
{
    if (!source)
        return false;
    if (isRichText()
        && std::any_of(rtfTypes.begin(), rtfTypes.end(), [&](const QString& type) { return source->hasFormat(type); }))
        return true;
    return source->hasText();
}

void WritingTextView::insertFromMimeData(const QMimeData* source)
{
    if (!source || hasMarkedText())
        return;
    if (m_submitsOnReturn || !isRichText()) {
        if (source->hasText())
            insertPlainText(m_submitsOnReturn ? WritingText::singleLine(source->text()) : source->text());
        return;
    }
    // Rich text comes in as RTF, with the sizes and weights a note keeps; anything else (pages,
    // pictures, tables) as its plain text in the typing format.
    for (const QString& type : rtfTypes) {
        if (!source->hasFormat(type))
            continue;
        // RTF that cannot be read is passed over for the next type, and in the end for the plain
        // text below.
        if (const std::optional<RtfDocument> rich = RtfReader::read(source->data(type))) {
            QTextDocument pasted;
            RtfTextDocument::fill(pasted, *rich);
            QTextCursor cursor = textCursor();
            cursor.insertFragment(QTextDocumentFragment(&pasted));
            setTextCursor(cursor);
            ensureCursorVisible();
            return;
        }
    }
    if (source->hasText())
        insertPlainText(source->text());
}

QMimeData* WritingTextView::createMimeDataFromSelection() const
{
    if (!isRichText() || !textCursor().hasSelection())
        return QTextEdit::createMimeDataFromSelection();
    // Other applications get the text and a page; a note gets the text with its sizes and weights
    // back.
    const std::unique_ptr<QMimeData> standard(QTextEdit::createMimeDataFromSelection());
    auto* data = new QMimeData;
    // Only these two formats are carried over; others that QTextEdit offers are left out.
    for (const QString& type : {QStringLiteral("text/plain"), QStringLiteral("text/html")})
        if (standard && standard->hasFormat(type))
            data->setData(type, standard->data(type));
    // A scratch document holds just the selection, because the encoder works on a whole document's
    // content.
    QTextDocument copied;
    QTextCursor(&copied).insertFragment(textCursor().selection());
    data->setData(rtfTypes.front(), NoteRichText::encode(NoteRichText::content(copied)));
    return data;
}

} // namespace velmo

#include "moc_WritingTextView.cpp"
