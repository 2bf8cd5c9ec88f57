#pragma once

#include "common/Feature.h"
#include "notes/views/NotesPane.h"

#include <memory>

namespace velmo {

class NoteEditorSessions;
class NoteTaskReview;
class OpenAIKeyStorage;
class SecretStore;
struct FeatureContext;

// The notes subsystem in the shell: the editor sessions of every note and the task review live
// as long as the application; the Notes section is a NotesPane over them. While a review of a
// note's tasks is open on the Notes section, the dashboard stays open.
class NotesFeature : public Feature {
public:
    explicit NotesFeature(const FeatureContext& context);
    ~NotesFeature() override;

    void launch(bool /*workspaceUsable*/) override {}
    void shutdown() override;
    bool holdsDashboardOpen() const override;

    // Made on first use: they start from the selected note, which a large workspace reads
    // after its first window.
    NoteEditorSessions& sessions() const;
    NoteTaskReview& review() const { return *m_review; }
    // Whether a review of a note's tasks is open; the pane says so.
    bool isReviewing() const { return m_reviewing; }
    void setReviewing(bool reviewing) { m_reviewing = reviewing; }

private:
    const FeatureContext& m_context;
    mutable std::unique_ptr<NoteEditorSessions> m_sessions;
    // The keyring and the OpenAI key in it, which the review reads; made before it, gone after.
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<OpenAIKeyStorage> m_keys;
    std::unique_ptr<NoteTaskReview> m_review;
    NotesShell m_shell;
    bool m_reviewing = false;
};

} // namespace velmo
