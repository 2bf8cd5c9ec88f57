#pragma once

#include "ui/EditingSessions.h"

#include <QObject>

namespace velmo {

class AppStore;

// The one edit in progress. Committing it (flushEditing) runs its commit, lets the window end
// field editing (fieldEditingEnds), then asks the views to write their positions into the
// saved interface state.
class EditingRegistry final : public QObject, public EditingSessions {
    Q_OBJECT
public:
    explicit EditingRegistry(AppStore& store, QObject* parent = nullptr) : QObject(parent), m_store(store) {}

    void registerEdit(const QUuid& id, std::function<void()> commit) override;
    void clearEdit(const QUuid& id) override;
    std::optional<QUuid> activeEditID() const override { return m_activeEditID; }
    void flushEditing() override;
    // The edit belongs to a workspace that was replaced: dropped, never committed.
    void dropEdit();

Q_SIGNALS:
    void fieldEditingEnds();

private:
    AppStore& m_store;
    std::optional<QUuid> m_activeEditID;
    std::function<void()> m_activeEditCommit;
    bool m_isFlushing = false;
};

} // namespace velmo
