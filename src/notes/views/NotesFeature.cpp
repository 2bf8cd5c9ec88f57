#include "NotesFeature.h"

#include "ai/NoteTaskGenerating.h"
#include "ai/NoteTaskReview.h"
#include "ai/OpenAIKeychain.h"
#include "ai/VelmoAIConfiguration.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "notes/views/NoteEditorSessions.h"
#include "platform/AppInfo.h"
#include "platform/Clock.h"
#include "platform/linux/LibsecretSecretStore.h"
#include "store/AppStore.h"
#include "ui/FeatureContext.h"
#include "ui/Navigation.h"
#include "ui/PageViews.h"
#include "ui/ViewContext.h"

namespace velmo {

NotesFeature::NotesFeature(const FeatureContext& context)
    : m_context(context)
    , m_secrets(std::make_unique<LibsecretSecretStore>())
    , m_keys(std::make_unique<OpenAIKeychain>(*m_secrets))
    // The service is chosen once, from the app information.
    , m_review(std::make_unique<NoteTaskReview>(
          context.store,
          VelmoAIConfiguration::generator(AppInfo::installed(), {*m_secrets, Clock::system(), context.scheduler}),
          *m_keys, !context.isIsolated))
    , m_shell{context.isIsolated, [this](bool reviewing) { m_reviewing = reviewing; }}
{
    context.pages.addSection({
        .id = WorkspaceSection::notes,
        .title = QStringLiteral("Notes"),
        .symbol = QStringLiteral("note.text"),
        .order = 10,
        .command = QStringLiteral("keyboardNotes"),
        .shortcut = QStringLiteral("Ctrl+2"),
        .maker = [this](ViewContext& views, QWidget* parent) -> QWidget* {
            return new NotesPane(views.store(), views, sessions(), *m_review, m_shell, parent);
        },
        // Shown, the field of the note last written in takes the keyboard, so typing goes on
        // where it stopped.
        .takeKeyboard = [] { NotificationCenter::defaultCenter().post(notification::focusNotes); },
    });
}

NotesFeature::~NotesFeature() = default;

NoteEditorSessions& NotesFeature::sessions() const
{
    if (!m_sessions)
        m_sessions = std::make_unique<NoteEditorSessions>(&m_context.store);
    return *m_sessions;
}

bool NotesFeature::holdsDashboardOpen() const
{
    return m_reviewing && m_context.navigation.page() == AppPage::tasks
           && m_context.navigation.selectedSection() == WorkspaceSection::notes;
}

void NotesFeature::shutdown()
{
    // What is typed reaches the store before it is saved for the last time.
    if (m_sessions)
        m_sessions->finishEditing();
}

} // namespace velmo
