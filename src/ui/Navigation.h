#pragma once

#include "AppPage.h"
#include "PageOpening.h"

#include <QObject>
#include <QString>
#include <QUuid>

namespace velmo {

// Where the dashboard is: its page, the Tasks page's section, the search sheet, and the texts
// typed into the shared fields. Views read it and ask it to go elsewhere; the shell decides.
class Navigation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual AppPage page() const = 0;
    virtual WorkspaceSection selectedSection() const = 0;
    // Commits edits in progress, then shows `page`, opening the dashboard when it is closed.
    virtual void openPage(AppPage page, PageOpening opening = {}) = 0;
    // The Tasks page with `section`.
    virtual void activateSection(WorkspaceSection section) = 0;
    // Puts the keyboard in the selected section, if it is one that takes it when shown (the
    // note being written).
    virtual void focusSelectedSection() = 0;
    virtual void selectNote(const QUuid& id) = 0;

    virtual bool searchPresented() const = 0;
    virtual void setSearchPresented(bool presented) = 0;
    virtual QString taskDraft() const = 0;
    virtual void setTaskDraft(const QString& text) = 0;
    virtual QString taskSearch() const = 0;
    virtual void setTaskSearch(const QString& text) = 0;
    virtual QString historySearch() const = 0;
    virtual void setHistorySearch(const QString& text) = 0;

Q_SIGNALS:
    void pageChanged();
    void selectedSectionChanged();
    void searchPresentedChanged();
    void taskDraftChanged();
    void taskSearchChanged();
    void historySearchChanged();
    // A section was shown through activateSection, also when it already was the selected one.
    void sectionActivated(WorkspaceSection section);
};

} // namespace velmo
