#pragma once

#include <QUuid>

#include <functional>
#include <optional>

namespace velmo {

// The one edit in progress (a title being typed, a note being written). Anything that
// navigates, or acts on the workspace, first commits it.
class EditingSessions {
public:
    virtual ~EditingSessions() = default;

    // `id` becomes the edit in progress; `commit` writes it to the workspace. The one before
    // is committed first.
    virtual void registerEdit(const QUuid& id, std::function<void()> commit) = 0;
    // The edit ended by itself (committed or abandoned); nothing is committed.
    virtual void clearEdit(const QUuid& id) = 0;
    virtual std::optional<QUuid> activeEditID() const = 0;
    // Commits the edit in progress, if any.
    virtual void flushEditing() = 0;
};

} // namespace velmo
