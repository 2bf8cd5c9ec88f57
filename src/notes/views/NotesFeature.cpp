#include "NotesFeature.h"

#include "ai/NoteTaskReview.h"
#include "notes/views/NoteEditorSessions.h"
#include "store/AppStore.h"
#include "ui/PageViews.h"
#include "ui/ViewContext.h"

namespace velmo {

NotesFeature::NotesFeature(AppStore& store, PageViews& pages, NotesShell shell)
    : m_sessions(std::make_unique<NoteEditorSessions>(&store))
    , m_review(std::make_unique<NoteTaskReview>(store))
    , m_shell(std::move(shell))
{
    pages.setSection(WorkspaceSection::notes, [this](ViewContext& views, QWidget* parent) -> QWidget* {
        return new NotesPane(views.store(), views, *m_sessions, *m_review, m_shell, parent);
    });
}

NotesFeature::~NotesFeature() = default;

void NotesFeature::shutdown()
{
    // What is typed reaches the store before it is saved for the last time.
    m_sessions->finishEditing();
}

} // namespace velmo
