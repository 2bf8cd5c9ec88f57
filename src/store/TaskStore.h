#pragma once

#include "FocusTask.h"
#include "Note.h"
#include "RecoveredItem.h"

#include "common/Date.h"

#include <QObject>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace velmo {

class AppStore;

// The open tasks of the workspace: their list, the one task whose timer runs, the two notch
// pins, and the commands that create, time, complete, move and delete tasks. The records live
// in the store's one state, which the store loads and saves; the task page, the notch and the
// pin listen here rather than to the whole store.
class TaskStore : public QObject {
    Q_OBJECT

public:
    explicit TaskStore(AppStore& store);

    const std::vector<FocusTask>& list() const;
    // Legacy quick notes still held by a state file; loading moves them into notes.
    const std::vector<Idea>& ideas() const;
    std::optional<QUuid> activeID() const;
    std::optional<QUuid> pinnedID() const;
    std::optional<QUuid> secondPinnedID() const;
    bool isRunning() const;

    // ---- Timing and completion
    void start(const QUuid& id);
    void pause();
    void pauseForInactivity(double idleSeconds);
    double elapsed(const FocusTask& task, Date now) const;
    void complete(const QUuid& id);
    void completeCurrent();
    void setEstimate(const QUuid& id, std::optional<qint64> minutes);
    void updateTitle(const QUuid& id, const QString& title);
    // Moves an open task so that it ends up at `toIndex` of the list; the other tasks keep
    // their relative order. An unknown task or an index outside the list changes nothing.
    // Schedules a save, like every change of the list.
    void move(const QUuid& id, qsizetype toIndex);

    // ---- Creation
    void add(const QStringList& titles);
    // The titles that are neither blank nor the duplicate of an open task or of each other.
    QStringList newTitles(const QStringList& titles) const;
    int addReviewed(const QStringList& titles, const std::optional<QUuid>& sourceNoteID);
    // The duplicate key: words split on Unicode white space, joined by one space, lower-cased.
    static QString duplicateKey(const QString& title);

    // ---- The two notch pins
    std::vector<FocusTask> pinned() const;
    bool isPinned(const QUuid& id) const;
    bool canTogglePin(const QUuid& id) const;
    void pin(const QUuid& id);
    void togglePin(const QUuid& id);

    // ---- Deletion with undo; the task joins the recently deleted items.
    // By value: the caller may hand in the id of the task itself, which the removal moves.
    std::optional<DeletedTask> remove(QUuid id);
    void restoreDeleted(const DeletedTask& deleted);

Q_SIGNALS:
    void changed();
    void ideasChanged();
    void activeIDChanged();
    void pinnedIDChanged();
    void secondPinnedIDChanged();
    void isRunningChanged();

private:
    AppStore& m_store;
};

} // namespace velmo
