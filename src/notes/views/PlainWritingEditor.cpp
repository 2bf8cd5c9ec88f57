/*
 * Keeps one text view and a model's copy of its text in step, in both directions, and gives the
 * view the keyboard when it may have it. Edits arrive through textDidChange() and leave through
 * publishCommittedText(), as plain text or, when onRichChange is set, as text with RTF. Model
 * changes enter through receiveModelContent() or receiveModelRichText(), which replace the
 * document under m_applyingModel so that the replacement is not published back. While an input
 * method is composing, neither direction runs: the model's change waits in m_skippedModel and is
 * merged on commit. attach() comes first, since without a view the other steps do nothing lasting.
 */
#include "PlainWritingEditor.h"

#include "WritingScrollView.h"
#include "WritingTextView.h"
#include "notes/NoteRichText.h"
#include "notes/TextSelectionMapping.h"
#include "text/RtfTextDocument.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWindow>

#include <algorithm>

namespace velmo::PlainWritingEditor {

namespace {

// Stands in for the body size while configure() has not yet applied a positive one.
constexpr double defaultBodyPointSize = 15;

} // namespace

Coordinator::Coordinator(TextBinding text, QObject* parent) : QObject(parent), m_text(std::move(text)) {}

// The application object outlives a coordinator, so its signals are cut before the members their
// handlers read are destroyed.
Coordinator::~Coordinator()
{
    for (const QMetaObject::Connection& observer : m_observers)
        disconnect(observer);
}

// Comparisons with the model and selection mapping both use this form, because an index in it is
// also a cursor position in the document. Without a view it is empty.
QString Coordinator::viewText() const
{
    return m_editor ? NoteRichText::plainText(*m_editor->document()) : QString();
}

// ---- Attaching and appearance

void Coordinator::attach(WritingTextView* view, WritingScrollView* scroll)
{
    m_editor = view;
    m_scroll = scroll;
    if (!view)
        return;
    // The view keeps these callbacks itself and may call them after the coordinator is gone, so
    // they go through a guarded pointer instead of a bare this.
    const QPointer<Coordinator> self(this);
    view->onAttached = [self] {
        if (self)
            self->scheduleFocus();
    };
    view->onCompositionCommitted = [self] {
        if (self)
            self->compositionCommitted();
    };
    view->onEditingEnded = [self] {
        if (self)
            self->publishCommittedText();
    };
    connect(view, &QTextEdit::textChanged, this, &Coordinator::textDidChange);

    // Attaching again would otherwise leave the earlier application connections in place and queue
    // every retry twice.
    for (const QMetaObject::Connection& observer : m_observers)
        disconnect(observer);
    m_observers.clear();
    // A focus request that could not be met is retried when a window or the application becomes
    // active, after the event that made it so.
    m_observers.push_back(
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &Coordinator::scheduleFocus, Qt::QueuedConnection));
    m_observers.push_back(connect(
        qApp, &QGuiApplication::applicationStateChanged, this,
        [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                scheduleFocus();
        },
        Qt::QueuedConnection));
}

// Can be called on every refresh: font, spacing and inset are touched only when they differ from
// what was last applied, so an unchanged call leaves the user's typing format alone.
void Coordinator::configure(double fontSize, double lineSpacing, const QSizeF& inset, ColorScheme colorScheme,
                            bool bold)
{
    if (!m_editor)
        return;
    QTextDocument* document = m_editor->document();
    if (fontSize != m_appliedFontSize || lineSpacing != m_appliedLineSpacing || bold != m_appliedBold) {
        QFont font = QApplication::font();
        font.setPointSizeF(fontSize);
        font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
        // Rich text that is already there keeps its own fonts; the font is what text without one of
        // its own, the placeholder and new typing use.
        if (!m_editor->isRichText() || document->isEmpty())
            m_editor->setFont(font);
        if (m_editor->isRichText()) {
            QTextCharFormat typing;
            typing.setFontPointSize(fontSize);
            typing.setFontWeight(font.weight());
            m_editor->setCurrentCharFormat(typing);
            // An empty body starts with the spacing; every new paragraph continues it.
            if (document->isEmpty() && document->availableUndoSteps() == 0) {
                QTextBlockFormat paragraph;
                paragraph.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
                // Setting the block format can signal a text change; the flag keeps that from
                // being published as typing. The previous value is put back rather than false, so
                // this also works inside another guarded step.
                const bool applying = std::exchange(m_applyingModel, true);
                QTextCursor(document).setBlockFormat(paragraph);
                // Otherwise the first undo in an empty body would take away its line spacing.
                document->clearUndoRedoStacks();
                m_applyingModel = applying;
            }
        }
        m_appliedFontSize = fontSize;
        m_appliedLineSpacing = lineSpacing;
        m_appliedBold = bold;
    }
    if (m_editor->textInset() != inset)
        m_editor->setTextInset(inset);
    if (m_appliedScheme != colorScheme) {
        // Text carries no colour of its own: the palette's text colour follows the scheme.
        m_appliedScheme = colorScheme;
    }
    m_editor->viewport()->update();
    // Font, spacing and inset all change how tall the text is, so the scroll view measures it
    // again.
    if (m_scroll)
        m_scroll->sizeDocument();
}

// ---- Focus

void Coordinator::setFocusEligible(bool eligible)
{
    if (!eligible) {
        m_pendingFocus = false;
        m_eligible = false;
        return;
    }
    if (!m_eligible)
        m_pendingFocus = true;
    m_eligible = true;
    if (m_pendingFocus)
        queueFocusAttempt();
}

void Coordinator::focusRequested()
{
    if (!m_eligible)
        return;
    m_pendingFocus = true;
    scheduleFocus();
}

void Coordinator::scheduleFocus()
{
    if (m_pendingFocus && m_eligible)
        queueFocusAttempt();
}

// Queued so that the focus is taken after the current event, when showing or activating has
// finished. Several attempts may be queued; the first to succeed clears m_pendingFocus and the
// rest return at once.
void Coordinator::queueFocusAttempt()
{
    QMetaObject::invokeMethod(this, &Coordinator::attemptFocus, Qt::QueuedConnection);
}

void Coordinator::attemptFocus()
{
    if (!m_pendingFocus || !m_eligible || !m_editor || !m_editor->isVisible())
        return;
    // The request stays pending here, and the observers made in attach() try again once a window
    // or the application becomes active.
    if (!m_editor->window()->isActiveWindow() || QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    // Taking the focus never moves the visible text.
    const QPointF origin = m_scroll ? m_scroll->scrollOffset() : QPointF();
    if (QApplication::focusWidget() != m_editor)
        m_editor->setFocus(Qt::OtherFocusReason);
    // Setting the focus runs other handlers, so the view is checked again, and a focus that was
    // not obtained leaves the request pending.
    if (!m_editor || !m_editor->hasFocus())
        return;
    m_pendingFocus = false;
    if (m_scroll)
        m_scroll->scrollTo(origin);
}

// ---- Model into view

void Coordinator::receiveModelContent(const QString& text, const std::optional<RtfDocument>& rich)
{
    if (!m_editor)
        return;
    if (m_editor->hasMarkedText()) {
        // Applied when the composition is committed, with the composed text kept.
        if (text != m_lastCommittedText || rich)
            m_skippedModel = SkippedModel{viewText(), text, std::nullopt, rich, false};
        return;
    }
    QTextDocument* document = m_editor->document();
    const QString oldText = viewText();
    // Equal content is left untouched, because a replacement would clear the undo history. Rich
    // content is compared as well, since formatting can differ under the same text.
    if (oldText == text && (!rich || NoteRichText::content(*document) == *rich)) {
        m_lastCommittedText = text;
        return;
    }

    const QTextCursor oldCursor = m_editor->textCursor();
    // The caret may be at the front of the selection: with the anchor at 8 and the caret at 3, the
    // mapped end is set first and the mapped start second, so Shift+arrow goes on from the same
    // side.
    const bool backward = oldCursor.position() < oldCursor.anchor();
    const TextRange oldRange{oldCursor.selectionStart(), oldCursor.selectionEnd() - oldCursor.selectionStart()};
    const double oldY = m_scroll ? m_scroll->scrollOffset().y() : 0;
    const QTextCharFormat typing = m_editor->currentCharFormat();

    // From here to the reset below, textDidChange() and publishCommittedText() return at once, so
    // half-replaced text does not reach the model.
    m_applyingModel = true;
    if (rich)
        RtfTextDocument::fill(*document, *rich);
    else
        m_editor->setPlainText(text);

    const TextRange mapped = TextSelectionMapping(oldText, text).map(oldRange);
    QTextCursor cursor(document);
    const int start = int(mapped.location);
    const int end = int(mapped.location + mapped.length);
    cursor.setPosition(backward ? end : start);
    cursor.setPosition(backward ? start : end, QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
    if (!rich)
        m_editor->setCurrentCharFormat(typing);

    // The undo history never reaches back across a replacement.
    document->clearUndoRedoStacks();
    m_lastCommittedText = text;
    m_applyingModel = false;

    restoreScroll(oldY);
    m_editor->viewport()->update();
}

void Coordinator::restoreScroll(double y)
{
    if (!m_scroll)
        return;
    m_scroll->sizeDocument();
    // The furthest offset that still fills the view: a document 1000 high in a view 400 high gives
    // 600, so an old offset of 700 becomes 600. A document shorter than the view gives 0.
    const double limit = std::max(0.0, m_scroll->documentHeight() - m_scroll->contentSize().height());
    m_scroll->scrollTo(QPointF(0, std::min(std::max(0.0, y), limit)));
}

void Coordinator::receiveModelRichText(const QString& text, const std::optional<QByteArray>& rtf)
{
    if (!m_editor)
        return;
    // m_receivedRichModel tells "no RTF received yet" from "the last model had no RTF"; without it
    // a first body lacking RTF would pass for an echo.
    const bool echo = m_receivedRichModel && rtf == m_lastModelRichData;
    if (m_editor->hasMarkedText()) {
        // A later arrival during the same composition replaces the earlier one, together with the
        // text it is measured against.
        if (!echo || text != m_lastCommittedText)
            m_skippedModel = SkippedModel{viewText(), text, rtf, std::nullopt, true};
        return;
    }
    // The model's echo of this editor's own publication.
    if (echo && viewText() == text)
        return;

    std::optional<RtfDocument> rich;
    if (rtf)
        rich = NoteRichText::decodeMatching(*rtf, text);
    if (!rich) {
        // No RTF, or RTF that is not this text: the plain body decides, in the body's font.
        const double size = m_appliedFontSize > 0 ? m_appliedFontSize : defaultBodyPointSize;
        rich = NoteRichText::plainDocument(text, RtfCharacterFormat{size, RtfWeight::regular},
                                           std::max(0.0, m_appliedLineSpacing));
    }
    receiveModelContent(text, rich);
    m_lastModelRichData = rtf;
    m_receivedRichModel = true;
    // Read back from the document, not taken from the decoded value, so publishCommittedText()
    // later compares like with like.
    m_lastRichText = NoteRichText::content(*m_editor->document());
    m_richDirty = false;
}

// ---- View into model

void Coordinator::textDidChange()
{
    if (m_applyingModel)
        return;
    // Formatting can change while the text stays equal, so the text alone cannot show that there
    // is something to publish.
    m_richDirty = true;
    // A body the user emptied starts again in the field's own font, not in the deleted text's, once
    // the view has finished the edit.
    if (m_editor && m_editor->isRichText() && m_editor->document()->isEmpty())
        QMetaObject::invokeMethod(this, &Coordinator::resetEmptyTyping, Qt::QueuedConnection);
    publishCommittedText();
}

void Coordinator::resetEmptyTyping()
{
    // This runs queued, so the user may have typed or begun composing since; the body is then no
    // longer this method's to reset.
    if (!m_editor || !m_editor->document()->isEmpty() || m_editor->hasMarkedText() || m_appliedFontSize <= 0)
        return;
    QTextCharFormat typing;
    typing.setFontPointSize(m_appliedFontSize);
    typing.setFontWeight(m_appliedBold ? QFont::DemiBold : QFont::Normal);
    QTextCursor cursor = m_editor->textCursor();
    const QTextCharFormat mark = cursor.blockCharFormat();
    if (mark.fontPointSize() == typing.fontPointSize() && mark.fontWeight() == typing.fontWeight())
        return;
    // Part of the edit that emptied the body: undoing that brings the old format back too.
    const bool applying = std::exchange(m_applyingModel, true);
    cursor.joinPreviousEditBlock();
    cursor.mergeBlockCharFormat(typing);
    cursor.endEditBlock();
    m_applyingModel = applying;
    m_editor->setCurrentCharFormat(typing);
}

void Coordinator::compositionCommitted()
{
    applySkippedModel();
    publishCommittedText();
}

void Coordinator::applySkippedModel()
{
    if (!m_skippedModel || !m_editor || m_editor->hasMarkedText())
        return;
    const SkippedModel skipped = std::move(*m_skippedModel);
    m_skippedModel.reset();

    // The user's composed change, as a replaced stretch of the text the model arrived over.
    const QString composed = viewText();
    // Typing X into "abc" gives "abXc": prefix 2, suffix 1, inserted "X", replaced range at 2 with
    // length 0. If the model meanwhile became "zabc", that range maps to 3 and the result is
    // "zabXc".
    const TextSelectionMapping userChange(skipped.baseText, composed);
    const qsizetype prefix = userChange.commonPrefix();
    const qsizetype suffix = userChange.commonSuffix();
    const QString inserted = composed.mid(prefix, composed.size() - suffix - prefix);
    const TextRange replaced{prefix, skipped.baseText.size() - suffix - prefix};

    // The model's text wins, and the composed text is typed into it where it was composed.
    if (skipped.isRichText)
        receiveModelRichText(skipped.text, skipped.rtf);
    else
        receiveModelContent(skipped.text, skipped.rich);
    // Nothing was composed in the end, so the model's text stands. An empty insertion with a
    // non-empty range goes on, as it is a deletion.
    if (inserted.isEmpty() && replaced.length == 0)
        return;
    const TextRange target = TextSelectionMapping(skipped.baseText, skipped.text).map(replaced);
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(int(target.location));
    cursor.setPosition(int(target.location + target.length), QTextCursor::KeepAnchor);
    // The model flag is off by now, so this counts as the user's edit: it can be undone and is
    // published.
    cursor.insertText(inserted);
    m_editor->setTextCursor(cursor);
}

void Coordinator::publishCommittedText()
{
    if (m_applyingModel || !m_editor || m_editor->hasMarkedText())
        return;
    m_editor->viewport()->update();
    if (m_scroll)
        m_scroll->sizeDocument();
    const QString current = viewText();

    if (!onRichChange) {
        if (current == m_lastCommittedText)
            return;
        m_lastCommittedText = current;
        if (m_text.set)
            m_text.set(current);
        return;
    }

    // Spares building the whole rich content when neither text nor formatting was touched.
    if (!m_richDirty && current == m_lastCommittedText)
        return;
    m_richDirty = false;
    RtfDocument content = NoteRichText::content(*m_editor->document());
    if (current == m_lastCommittedText && m_lastRichText && *m_lastRichText == content)
        return;
    m_lastCommittedText = current;
    const QByteArray rtf = NoteRichText::encode(content);
    m_lastRichText = std::move(content);
    // What is sent is recorded before the callback runs, so a model that answers from within it is
    // recognised as an echo by receiveModelRichText().
    m_lastModelRichData = rtf;
    m_receivedRichModel = true;
    onRichChange(current, rtf);
}

void Coordinator::finishEditing()
{
    if (!m_editor)
        return;
    if (m_editor->hasMarkedText()) {
        m_editor->commitMarkedText();
        // Merges a model change held back during the composition before the final publication
        // below.
        if (m_editor->onCompositionCommitted)
            m_editor->onCompositionCommitted();
        // The callback hands text to the model, and code run from there may have taken the view
        // away.
        if (!m_editor)
            return;
    }
    m_editor->breakUndoCoalescing();
    publishCommittedText();
}

} // namespace velmo::PlainWritingEditor
