#pragma once

#include "store/FocusTask.h"

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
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
//
// Only the entries in view and a margin around them are built; the others are a height,
// estimated until the entry is built and measured.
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
    // The entries' box, made afresh whenever the tasks or the search change; it holds the
    // entries built, each at its place in the whole list.
    QWidget* entries() const { return m_entries; }
    // The entries built, top to bottom.
    std::vector<QWidget*> builtEntries() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void searchChanged();
    void rebuild();
    // Builds the entries in view and the margin, drops the others and places them.
    void placeEntries();
    int estimatedHeight(const FocusTask& task) const;
    QWidget* makeEntry(const FocusTask& task, QWidget* parent);
    QWidget* makeCompletion(const FocusTask& task, size_t index, QWidget* parent);

    AppStore& m_store;
    ViewContext& m_app;
    QLineEdit* m_search = nullptr;
    VelmoAction* m_clear = nullptr;
    QLabel* m_emptyState = nullptr;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_entries;
    QScrollArea* m_scroll = nullptr;
    std::vector<const FocusTask*> m_matches;
    std::vector<int> m_heights;
    std::vector<int> m_tops;
    // The built entries by position in the matches.
    std::vector<std::pair<size_t, QWidget*>> m_built;
    // Measured heights of an entry closed and of one completion, for the estimates.
    int m_closedHeight = 0;
    int m_completionHeight = 0;
    bool m_placing = false;
    // Which entries the user opened; kept across rebuilds, forgotten with the page.
    QSet<QUuid> m_expanded;
    ScrollPositionMemory* m_scrollMemory = nullptr;
};

} // namespace velmo
