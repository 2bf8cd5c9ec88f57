/*
 * Holds the navigation state in memory and writes most of it through to the store's workspace. The
 * setters for the section and the texts change the field, then the workspace, and signal last, so
 * a listener finds the new value already in place. They do so even for an unchanged value; the
 * search sheet's flag is compared first and is not saved. Activating a section selects it at once
 * but leaves restoring positions and taking the keyboard to the event loop.
 */
#include "NavigationController.h"

#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "store/AppStore.h"
#include "ui/EditingSessions.h"
#include "ui/PageViews.h"

#include <QTimer>

namespace velmo {

NavigationController::NavigationController(AppStore& store, EditingSessions& editing, const PageViews& pages,
                                           QObject* parent)
    : Navigation(parent)
    , m_store(store)
    , m_editing(editing)
    , m_pages(pages)
{}

void NavigationController::setPage(AppPage page)
{
    m_page = page;
    // Tasks and Clipboard are remembered as the last page; another page leaves the saved one as it
    // was.
    if (page == AppPage::tasks || page == AppPage::clipboard)
        m_store.updateWorkspace([&](SavedWorkspace& w) { w.lastPage = rawValue(page); });
    if (page == AppPage::tasks)
        m_store.updateWorkspace([](SavedWorkspace& w) { w.notchPage = QStringLiteral("tasks"); });
    Q_EMIT pageChanged();
}

void NavigationController::setSelectedSection(WorkspaceSection section)
{
    m_selectedSection = section;
    m_store.updateWorkspace([&](SavedWorkspace& w) { w.section = rawValue(section); });
    Q_EMIT selectedSectionChanged();
}

void NavigationController::restoreSelectedSection()
{
    // A fallback to tasks is saved as well, replacing the unknown name in the workspace.
    setSelectedSection(m_pages.sectionNamed(m_store.workspace().section).value_or(WorkspaceSection::tasks));
}

void NavigationController::setTaskDraft(const QString& text)
{
    m_taskDraft = text;
    m_store.updateWorkspace([&](SavedWorkspace& w) { w.taskDraft = text; });
    Q_EMIT taskDraftChanged();
}

void NavigationController::setTaskSearch(const QString& text)
{
    m_taskSearch = text;
    m_store.updateWorkspace([&](SavedWorkspace& w) { w.taskSearch = text; });
    Q_EMIT taskSearchChanged();
}

void NavigationController::setHistorySearch(const QString& text)
{
    m_historySearch = text;
    m_store.updateWorkspace([&](SavedWorkspace& w) { w.historySearch = text; });
    Q_EMIT historySearchChanged();
}

void NavigationController::setSearchPresented(bool presented)
{
    if (m_searchPresented == presented)
        return;
    m_searchPresented = presented;
    Q_EMIT searchPresentedChanged();
}

void NavigationController::activateSection(WorkspaceSection section)
{
    setSelectedSection(section);
    Q_EMIT sectionActivated(section);
    // The section's views exist on the next turn of the event loop; dropped with the controller.
    QTimer::singleShot(0, this,
                       [this] { NotificationCenter::defaultCenter().post(notification::restoreWorkspace, &m_store); });
    const WorkspaceSectionRecord* record = m_pages.section(section);
    if (record && record->takeKeyboard) {
        // Checked again when it runs: if notes and then tasks are activated in one turn, the notes
        // callback finds tasks selected and leaves the keyboard alone.
        QTimer::singleShot(0, this, [this, section] {
            if (m_selectedSection == section)
                focusSelectedSection();
        });
    }
}

void NavigationController::focusSelectedSection()
{
    const WorkspaceSectionRecord* record = m_pages.section(m_selectedSection);
    if (record && record->takeKeyboard)
        record->takeKeyboard();
}

void NavigationController::selectNote(const QUuid& id)
{
    // Edits are flushed before the notes are searched and the selection moves. An id that matches
    // no note changes nothing further.
    m_editing.flushEditing();
    for (const Note& note : m_store.notes().list()) {
        if (note.id == id) {
            m_store.notes().select(id);
            activateSection(WorkspaceSection::notes);
            return;
        }
    }
}

void NavigationController::reloadFromWorkspace()
{
    // Going through the setters emits the change signals, so listeners learn of the replaced
    // texts.
    setTaskDraft(m_store.workspace().taskDraft);
    setTaskSearch(m_store.workspace().taskSearch);
    setHistorySearch(m_store.workspace().historySearch);
    setSearchPresented(false);
}

} // namespace velmo

#include "moc_NavigationController.cpp"
