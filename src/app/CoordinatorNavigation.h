/*
 * Lets the views read and change the page, the section and the search and draft texts without
 * knowing the coordinator. Each setter forwards to the coordinator, whose change signals are
 * chained to the matching signals here; each getter reads the coordinator again. The state
 * therefore lives in one place, and views sharing this object see the same values.
 */
#pragma once

#include "AppCoordinator.h"

#include "ui/Navigation.h"

namespace velmo {

// The views' navigation, answered by the coordinator's router.
class CoordinatorNavigation final : public Navigation {
public:
    explicit CoordinatorNavigation(AppCoordinator& app) : Navigation(&app), m_app(app)
    {
        // Signal to signal: nothing is emitted by the setters below, so a view hears of a change
        // only when the coordinator announces it.
        connect(&app, &AppCoordinator::pageChanged, this, &Navigation::pageChanged);
        connect(&app, &AppCoordinator::selectedSectionChanged, this, &Navigation::selectedSectionChanged);
        connect(&app, &AppCoordinator::searchPresentedChanged, this, &Navigation::searchPresentedChanged);
        connect(&app, &AppCoordinator::taskDraftChanged, this, &Navigation::taskDraftChanged);
        connect(&app, &AppCoordinator::taskSearchChanged, this, &Navigation::taskSearchChanged);
        connect(&app, &AppCoordinator::historySearchChanged, this, &Navigation::historySearchChanged);
    }

    AppPage page() const override { return m_app.page(); }
    WorkspaceSection selectedSection() const override { return m_app.selectedSection(); }
    // `opening` is passed on untouched; how the page opens is decided by the coordinator.
    void openPage(AppPage page, PageOpening opening) override { m_app.openPage(page, opening); }
    void activateSection(WorkspaceSection section) override { m_app.activateSection(section); }
    void selectNote(const QUuid& id) override { m_app.selectNote(id); }
    bool searchPresented() const override { return m_app.searchPresented(); }
    void setSearchPresented(bool presented) override { m_app.setSearchPresented(presented); }
    QString taskDraft() const override { return m_app.taskDraft(); }
    void setTaskDraft(const QString& text) override { m_app.setTaskDraft(text); }
    QString taskSearch() const override { return m_app.taskSearch(); }
    void setTaskSearch(const QString& text) override { m_app.setTaskSearch(text); }
    QString historySearch() const override { return m_app.historySearch(); }
    void setHistorySearch(const QString& text) override { m_app.setHistorySearch(text); }

private:
    AppCoordinator& m_app;
};

} // namespace velmo
