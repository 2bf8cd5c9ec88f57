#pragma once

#include "common/Feature.h"
#include "notes/views/NotesPane.h"

#include <memory>

namespace velmo {

class AppStore;
class NoteEditorSessions;
class NoteTaskReview;
class PageViews;

// The notes subsystem in the shell: the editor sessions of every note and the task review live
// as long as the application; the Notes section is a NotesPane over them.
class NotesFeature : public Feature {
public:
    NotesFeature(AppStore& store, PageViews& pages, NotesShell shell);
    ~NotesFeature() override;

    void launch(bool /*workspaceUsable*/) override {}
    void shutdown() override;

    NoteEditorSessions& sessions() const { return *m_sessions; }
    NoteTaskReview& review() const { return *m_review; }

private:
    std::unique_ptr<NoteEditorSessions> m_sessions;
    std::unique_ptr<NoteTaskReview> m_review;
    NotesShell m_shell;
};

} // namespace velmo
