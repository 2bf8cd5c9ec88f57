#pragma once

#include "ui/Navigation.h"

namespace velmo {

class AppStore;
class EditingSessions;
class PageViews;

// Where the dashboard is: the page, the Tasks page's section, the search sheet and the texts
// of the shared fields, kept in the saved interface state. Opening a page is the panel's job:
// it is asked for through pageRequested. The sections are those registered in `pages`.
class NavigationController final : public Navigation {
    Q_OBJECT
public:
    NavigationController(AppStore& store, EditingSessions& editing, const PageViews& pages, QObject* parent = nullptr);

    AppPage page() const override { return m_page; }
    void setPage(AppPage page);
    WorkspaceSection selectedSection() const override { return m_selectedSection; }
    void setSelectedSection(WorkspaceSection section);
    // The section the saved interface state names, the task list when no registered section
    // has that name.
    void restoreSelectedSection();
    void openPage(AppPage page, PageOpening opening = {}) override { Q_EMIT pageRequested(page, opening); }
    // Shows `section`; its views take back their positions, and a section that takes the
    // keyboard when shown (the notes) takes it.
    void activateSection(WorkspaceSection section) override;
    void focusSelectedSection() override;
    void selectNote(const QUuid& id) override;

    bool searchPresented() const override { return m_searchPresented; }
    void setSearchPresented(bool presented) override;
    QString taskDraft() const override { return m_taskDraft; }
    void setTaskDraft(const QString& text) override;
    QString taskSearch() const override { return m_taskSearch; }
    void setTaskSearch(const QString& text) override;
    QString historySearch() const override { return m_historySearch; }
    void setHistorySearch(const QString& text) override;

    // The texts as the saved interface state holds them, the search sheet closed: after the
    // workspace was replaced.
    void reloadFromWorkspace();

Q_SIGNALS:
    void pageRequested(AppPage page, PageOpening opening);

private:
    AppStore& m_store;
    EditingSessions& m_editing;
    const PageViews& m_pages;
    AppPage m_page = AppPage::tasks;
    WorkspaceSection m_selectedSection = WorkspaceSection::tasks;
    QString m_taskDraft;
    QString m_taskSearch;
    QString m_historySearch;
    bool m_searchPresented = false;
};

} // namespace velmo
