#pragma once

#include "ui/AppPage.h"
#include "ui/PageViews.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace velmo {

class ViewContext;
class AppStore;

// The row of page, section, undo and close actions: the free panel's header and, docked, the
// second row at the bottom. It shows labels only where the labelled row fits the width it is
// given, and falls back to symbols otherwise.
class DashboardToolbar : public QWidget {
    Q_OBJECT

public:
    enum class Command { clipboard, tasks, section, separator, undo, history, settings, close };

    // One entry of the row: an action or the separator.
    struct Item {
        Command command;
        QString symbol;
        QString label;
        std::optional<QString> displayLabel;
        bool selected = false;
        // The section a `section` action shows.
        std::optional<WorkspaceSection> section = std::nullopt;
    };

    // What the row holds for a state of the dashboard, in order: the Tasks page's button, then
    // on that page (free, not docked) a button for each of the other `sections`.
    static std::vector<Item> items(AppPage page, WorkspaceSection section, bool docked, bool undoAvailable,
                                   const std::vector<WorkspaceSectionRecord>& sections);

    DashboardToolbar(AppStore& store, ViewContext& app, QWidget* parent = nullptr);

    // True while the labelled alternative is the one shown.
    bool showsLabels() const { return m_showingLabelled; }
    QWidget* shownRow() const { return m_showingLabelled ? m_labelled : m_symbols; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* makeRow(bool labels);
    void run(Command command, std::optional<WorkspaceSection> section);
    void chooseRow();

    AppStore& m_store;
    QPointer<ViewContext> m_app;
    QWidget* m_labelled = nullptr;
    QWidget* m_symbols = nullptr;
    bool m_showingLabelled = false;
};

} // namespace velmo
