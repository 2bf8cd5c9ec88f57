#pragma once

#include "store/FocusTask.h"

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace velmo {

class ScrollPositionMemory;
class VelmoAction;

class ViewContext;
class AppStore;

// The History page: the completed tasks, searchable, each opening onto the record of every
// time it was completed, with a time correction per completion and a way back to the list.
// The page keeps nothing of its own: the tasks come from the store, the search text from the
// coordinator (which keeps it with the saved workspace).
class HistoryView : public QWidget {
    Q_OBJECT

public:
    static const QString noCompletedTasksText;
    static const QString noMatchesText;

    HistoryView(AppStore& store, ViewContext& app, QWidget* parent = nullptr);

    // The completed tasks whose title contains the trimmed search, ignoring case, in the
    // store's order; all of them for an empty search.
    static std::vector<const FocusTask*> matchingTasks(const std::vector<FocusTask>& tasks, const QString& search);
    // The line beside a task's title: its one completion's time, "0s" without any, or
    // "N completions".
    static QString summary(const FocusTask& task);
    // The line shown above the entries, empty when there are entries to show.
    static QString emptyStateText(const std::vector<FocusTask>& tasks, const QString& search);

    QLineEdit* searchField() const { return m_search; }
    VelmoAction* clearButton() const { return m_clear; }
    QLabel* emptyStateLabel() const { return m_emptyState; }
    // The entries' box, rebuilt whenever the tasks or the search change.
    QWidget* entries() const { return m_entries; }

private:
    void searchChanged();
    void rebuild();
    QWidget* makeEntry(const FocusTask& task, QWidget* parent);
    QWidget* makeCompletion(const FocusTask& task, size_t index, QWidget* parent);

    AppStore& m_store;
    ViewContext& m_app;
    QLineEdit* m_search = nullptr;
    VelmoAction* m_clear = nullptr;
    QLabel* m_emptyState = nullptr;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_entries;
    // Which entries the user opened; kept across rebuilds, forgotten with the page.
    QSet<QUuid> m_expanded;
    ScrollPositionMemory* m_scrollMemory = nullptr;
};

} // namespace velmo
