#pragma once

#include "notes/views/PlainWritingEditor.h"
#include "notes/views/WritingScrollView.h"
#include "notes/views/WritingTextView.h"
#include "store/AppStore.h"

#include <QUuid>

#include <algorithm>

namespace velmo::test {

// A note's body editor bound to the note in a store as the note sessions bind it: every change
// is stored as text plus RTF, and every change of the store's notes comes back to the editor
// (the echo of its own change included). `echoesApplied` counts the returns that replaced the
// editor's content, which the echo never should.
struct NoteBodyEditor {
    AppStore& store;
    QUuid id;
    WritingScrollView scroll;
    WritingTextView* view = new WritingTextView(&scroll);
    PlainWritingEditor::Coordinator coordinator{{}};
    int echoesApplied = 0;

    NoteBodyEditor(AppStore& appStore, const QUuid& noteID) : store(appStore), id(noteID)
    {
        scroll.setDocumentView(view);
        view->setRichText(true);
        coordinator.attach(view, &scroll);
        coordinator.configure(15, 4, {0, 6}, ColorScheme::light, false);
        coordinator.onRichChange = [this](const QString& text, const std::optional<QByteArray>& rtf) {
            store.notes().update(id, std::nullopt, text, rtf);
        };
        coordinator.receiveModelRichText(note().body, note().richBody);
        QObject::connect(&store.notes(), &NoteStore::changed, &coordinator, [this] {
            const int steps = view->document()->availableUndoSteps();
            coordinator.receiveModelRichText(note().body, note().richBody);
            if (view->document()->availableUndoSteps() != steps)
                ++echoesApplied;
        });
    }

    Note note() const
    {
        const auto& notes = store.notes().list();
        const auto found = std::find_if(notes.begin(), notes.end(), [this](const Note& n) { return n.id == id; });
        return found == notes.end() ? Note{} : *found;
    }
};

} // namespace velmo::test
