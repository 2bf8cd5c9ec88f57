#pragma once

#include "Clip.h"

#include <QByteArray>
#include <QObject>
#include <QUuid>

#include <optional>
#include <vector>

namespace velmo {

class AppStore;

// The clipboard history, newest first: unpinned clips expire after the days the settings say
// and beyond the newest ones kept. An image clip's picture lives in a file of the data folder
// named after its bytes. A large state file holds the history in the part read after the first
// page is shown: asking for it waits for that part.
class ClipStore : public QObject {
    Q_OBJECT

public:
    explicit ClipStore(AppStore& store);

    const std::vector<Clip>& list() const;
    void add(Clip clip);
    void expire();
    // The clips removed come back with restore: their image files stay until then, or until
    // forgetCleared says the offer to restore them is over.
    std::vector<Clip> clearRecent();
    void restore(const std::vector<Clip>& clips);
    void forgetCleared();
    // The image clip's PNG bytes: those not yet saved, else read from its file; none when the
    // clip has no image or its file cannot be read.
    std::optional<QByteArray> imageBytes(const Clip& clip) const;
    void togglePin(const QUuid& clipID);
    void remove(const QUuid& clipID);
    void addToTask(const QUuid& clipID);
    void addToNote(const QUuid& clipID);
    static QString title(const Clip& clip);

Q_SIGNALS:
    void changed();

private:
    friend class AppStore;

    // Drops the clips that expired or exceed the number kept; notifies when any went.
    void trim();

    AppStore& m_store;
};

} // namespace velmo
