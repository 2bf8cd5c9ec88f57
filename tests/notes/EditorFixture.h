/*
 * Puts a real writing editor in an active window and drives it with key and input method events,
 * so that tests can see what its coordinator publishes. makeBody() or makeTitle() comes first:
 * each builds and wires the editor through makeEditor() and then feeds in the starting text. The
 * remaining helpers work on the view made there, which is null until then. Results collect in the
 * counters, the published values and the hook list.
 */
#pragma once

#include "notes/NoteRichText.h"
#include "notes/views/PlainWritingEditor.h"
#include "notes/views/WritingScrollView.h"
#include "notes/views/WritingTextView.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace velmo::test {

// One note field in a shown window: the title (plain, submits on Return) or the body (rich), its
// coordinator publishing into the fields below.
class EditorFixture : public ::testing::Test {
protected:
    // Owns the scroll view and the text view through Qt's parent chain, so the raw pointers below
    // are valid as long as it is. The coordinator is declared later and so is destroyed first,
    // while its view still exists.
    std::unique_ptr<QWidget> window;
    WritingScrollView* scroll = nullptr;
    WritingTextView* view = nullptr;
    std::unique_ptr<PlainWritingEditor::Coordinator> coordinator;

    QString model; // the title binding's value
    int publications = 0; // body publications
    QString publishedText; // the last published body
    std::optional<QByteArray> publishedRtf;
    int submissions = 0;
    QStringList hooks; // the order the view's hooks ran in

    void makeEditor(bool body)
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        scroll = new WritingScrollView(window.get());
        view = new WritingTextView(scroll);
        scroll->setDocumentView(view);
        layout->addWidget(scroll);
        view->setSubmitsOnReturn(!body);
        view->setRichText(body);
        view->setPlaceholder(body ? QStringLiteral("Write a note…") : QStringLiteral("New note"));
        PlainWritingEditor::TextBinding binding{[this] { return model; },
                                                [this](const QString& text) { model = text; }};
        coordinator = std::make_unique<PlainWritingEditor::Coordinator>(binding);
        coordinator->attach(view, scroll);
        // A title has no rich change handler here, so `publications` stays 0 for it and its edits
        // show up in `model`.
        if (body) {
            coordinator->onRichChange = [this](const QString& text, const std::optional<QByteArray>& rtf) {
                ++publications;
                publishedText = text;
                publishedRtf = rtf;
            };
        }
        coordinator->configure(15, body ? 4 : 0, QSizeF(0, body ? 6 : 0), ColorScheme::light, !body);
        // The hooks the sessions set, recorded around the coordinator's own.
        const auto committed = view->onCompositionCommitted;
        // Wraps the handler found here, so attach() has to run earlier. The name is recorded
        // before the handler is called, which keeps `hooks` in the order the view fired them.
        view->onCompositionCommitted = [this, committed] {
            hooks << QStringLiteral("committed");
            committed();
        };
        view->onSubmit = [this] {
            hooks << QStringLiteral("submit");
            ++submissions;
        };
        window->resize(400, 300);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        view->setFocus();
    }
    void makeBody(const QString& text = {}, const std::optional<QByteArray>& rtf = {})
    {
        makeEditor(true);
        coordinator->receiveModelRichText(text, rtf);
    }
    void makeTitle(const QString& text = {})
    {
        makeEditor(false);
        // The binding's value is set before the view receives the text, so the coordinator finds
        // both in agreement.
        model = text;
        coordinator->receiveModelContent(text);
    }

    QString text() const { return NoteRichText::plainText(*view->document()); }
    void select(int start, int end)
    {
        // The anchor goes to `start` and the caret to `end`, so a larger `start` selects
        // backwards. selection() reports the ends in order: select(5, 2) reads back as {2, 5}.
        QTextCursor cursor(view->document());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
    }
    void caretAt(int position) { select(position, position); }
    std::pair<int, int> selection() const
    {
        const QTextCursor cursor = view->textCursor();
        return {cursor.selectionStart(), cursor.selectionEnd()};
    }
    QTextCharFormat formatAt(int position) const
    {
        QTextCursor cursor(view->document());
        // charFormat() describes the character before the cursor, so the cursor goes one past the
        // character asked for: position 0 is read from 1.
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    }
    void type(const QString& keys) { QTest::keyClicks(view, keys); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(view, key, modifiers); }
    void compose(const QString& preedit)
    {
        // Carries preedit text without a commit, so the composition stays open until
        // commitComposition().
        QInputMethodEvent event(preedit, {});
        QApplication::sendEvent(view, &event);
    }
    void commitComposition(const QString& text)
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(view, &event);
    }
};

} // namespace velmo::test
