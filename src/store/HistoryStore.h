#pragma once

#include "FocusTask.h"

#include <QObject>
#include <QUuid>

#include <vector>

namespace velmo {

class AppStore;

// The completed tasks, newest first, each with the record of every cycle it was worked. A
// large state file holds them in the part read after the first page is shown: asking for
// them waits for that part.
class HistoryStore : public QObject {
    Q_OBJECT

public:
    explicit HistoryStore(AppStore& store);

    const std::vector<FocusTask>& list() const;
    // Puts a completed task back on the open list for a new cycle; its records stay.
    void restore(const QUuid& id);
    // Sets one record's time; an open task that was returned from the history keeps its
    // records too, and they are corrected alike.
    void correctDuration(const QUuid& taskID, const QUuid& recordID, double seconds);

Q_SIGNALS:
    void changed();

private:
    AppStore& m_store;
};

} // namespace velmo
