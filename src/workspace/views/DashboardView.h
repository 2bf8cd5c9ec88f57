#pragma once

#include "store/Settings.h"
#include "ui/AppPage.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace velmo {

class ViewContext;
class AppStore;
class DashboardNotchHeader;
class DashboardToolbar;
class TasksNotesView;
class WorkspacePaneView;

// The root of the dashboard panel: the header (the toolbar when free, the notch header when
// docked), the page area, a bottom toolbar in some docked states and a line for the save
// error or the transient message. It draws its own backdrop and picks dark or the desktop's
// palette. The workspace of the Tasks page is built once and only hidden while another page
// is shown; the other pages are built when shown and dropped when left.
class DashboardView : public QWidget {
    Q_OBJECT

public:
    DashboardView(AppStore& store, ViewContext& app, QWidget* parent = nullptr);

    // The backdrop drawn behind everything.
    enum class Backdrop { glass, black, windowBackground };
    static Backdrop backdrop(AppBackdrop setting, bool docked, AppPage page);

    bool docked() const;
    bool usesDark() const { return m_dark; }
    Backdrop currentBackdrop() const { return m_backdrop; }

    DashboardToolbar* toolbar() const { return m_toolbar; }
    DashboardToolbar* bottomToolbar() const { return m_bottomToolbar; }
    DashboardNotchHeader* notchHeader() const { return m_notchHeader; }
    QWidget* pageArea() const { return m_pageArea; }
    WorkspacePaneView* workspacePane() const { return m_workspace; }
    TasksNotesView* workspace() const { return m_tasksNotes; }
    // The page built for the Clipboard, Completed tasks or Settings page; none on Tasks.
    QWidget* currentPage() const { return m_page; }
    QWidget* errorLine() const { return m_errorLine; }
    QLabel* errorText() const { return m_errorText; }
    QPushButton* errorButton() const { return m_errorButton; }
    QLabel* messageLine() const { return m_message; }
    // The search sheet while the unified search is shown, and the dimming behind it.
    QWidget* searchSheet() const { return m_search; }
    QWidget* searchDimming() const { return m_dimming; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshPage();
    void refreshSearch();
    void layoutPageArea();

    AppStore& m_store;
    QPointer<ViewContext> m_app;
    QWidget* m_header = nullptr;
    DashboardToolbar* m_toolbar = nullptr;
    QWidget* m_headerDivider = nullptr;
    DashboardNotchHeader* m_notchHeader = nullptr;
    QWidget* m_pageArea = nullptr;
    WorkspacePaneView* m_workspace = nullptr;
    TasksNotesView* m_tasksNotes = nullptr;
    QWidget* m_page = nullptr;
    std::optional<AppPage> m_builtPage;
    QPointer<QWidget> m_search;
    // Dims the dashboard behind the search sheet.
    QPointer<QWidget> m_dimming;
    QWidget* m_bottom = nullptr;
    DashboardToolbar* m_bottomToolbar = nullptr;
    QWidget* m_errorLine = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_errorButton = nullptr;
    QLabel* m_message = nullptr;
    bool m_dark = false;
    bool m_paletteApplied = false;
    Backdrop m_backdrop = Backdrop::black;
};

} // namespace velmo
