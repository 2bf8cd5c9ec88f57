/*
 * Drives a step-by-step guide over the application's store: it tracks the current step and the
 * text of a task draft, and can turn that draft into a real task. Draft changes go into the
 * workspace at once, while the step is written to the settings only during a first run. Signals
 * announce each change.
 */
#include "GuideSession.h"

#include "GuideText.h"
#include "store/AppStore.h"

namespace velmo {

GuideSession::GuideSession(AppStore& store, std::optional<VelmoGuideStep> initialStep, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_taskText(store.workspace().taskDraft)
{
    // A step passed in wins over the saved one, which is resumed only in a first run; a saved
    // value that names no step falls back to welcome.
    if (initialStep)
        m_step = *initialStep;
    else if (isFirstRun())
        m_step = guideStep(store.settings().current().onboardingStep).value_or(VelmoGuideStep::welcome);
}

bool GuideSession::isFirstRun() const
{
    return m_store.settings().current().onboardingVersion == 0;
}

void GuideSession::move(int delta)
{
    // A delta that leads to no step, or to the current one, changes nothing and emits nothing.
    const std::optional<VelmoGuideStep> next = guideStep(qint64(rawValue(m_step)) + delta);
    if (!next || *next == m_step)
        return;
    m_step = *next;
    if (isFirstRun()) {
        m_store.settings().update([&](Settings& s) { s.onboardingStep = rawValue(*next); });
        m_store.save();
    }
    Q_EMIT stepChanged();
}

void GuideSession::setTaskText(const QString& text)
{
    // Stops a listener that sends the same text back from causing an endless round of updates.
    if (text == m_taskText)
        return;
    m_taskText = text;
    m_store.updateWorkspace([&](SavedWorkspace& w) { w.taskDraft = text; });
    Q_EMIT taskTextChanged(text);
}

bool GuideSession::canAddTask() const
{
    return !m_taskText.trimmed().isEmpty();
}

void GuideSession::addTask()
{
    const QString title = m_taskText.trimmed();
    if (title.isEmpty())
        return;
    const auto before = m_store.tasks().list().size();
    m_store.tasks().add({title});
    // While the workspace is in recovery the store adds nothing: the text stays in the field
    // and the guide does not claim a task was added.
    if (m_store.tasks().list().size() == before)
        return;
    // The list has changed size, so its last entry is taken as the new task. It is pinned where
    // the store allows, which lets readyPreviewTitle show it if it comes first among the pinned.
    const QUuid id = m_store.tasks().list().back().id;
    if (!m_store.tasks().isPinned(id) && m_store.tasks().canTogglePin(id))
        m_store.tasks().togglePin(id);
    // Clearing the field also clears the workspace's draft, so this comes before the save.
    setTaskText(QString());
    m_store.save();
    // Later additions do not emit the signal again.
    if (!m_addedTask) {
        m_addedTask = true;
        Q_EMIT addedTaskChanged();
    }
}

QString GuideSession::readyPreviewTitle() const
{
    const auto pinned = m_store.tasks().pinned();
    return pinned.empty() ? GuideText::readyPreviewFallback : pinned.front().title;
}

} // namespace velmo

#include "moc_GuideSession.cpp"
