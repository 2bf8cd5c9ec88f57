#pragma once

#include "QtPrinters.h"
#include "StoreFixture.h"

#include <functional>
#include <ostream>

namespace velmo::test {

// How an operation reached the state file.
enum class Saved { no, later, atOnce, atOnceThenLater };

inline std::ostream& operator<<(std::ostream& out, Saved saved)
{
    switch (saved) {
    case Saved::no: return out << "no save";
    case Saved::later: return out << "debounced save only";
    case Saved::atOnce: return out << "saved at once";
    case Saved::atOnceThenLater: return out << "saved at once, then another save pending";
    }
    return out;
}

// A loaded store on an empty data folder, with helpers for the operations' tests.
class OperationFixture : public StoreFixture {
protected:
    void SetUp() override { makeStore(); }

    // A store on an empty data folder again, for each case of a table.
    AppStore& freshStore()
    {
        store.reset();
        QDir(dataDir()).removeRecursively();
        return makeStore();
    }

    QUuid addTask(const QString& title)
    {
        store->tasks().add({title});
        return store->tasks().list().back().id;
    }

    const FocusTask& task(const QUuid& id) const
    {
        for (const FocusTask& t : store->tasks().list())
            if (t.id == id)
                return t;
        ADD_FAILURE() << "no open task " << id.toString().toStdString();
        static const FocusTask none;
        return none;
    }

    const FocusTask& completed(const QUuid& id) const
    {
        for (const FocusTask& t : store->history().list())
            if (t.id == id)
                return t;
        ADD_FAILURE() << "no completed task " << id.toString().toStdString();
        static const FocusTask none;
        return none;
    }

    std::vector<QUuid> taskIDs() const
    {
        std::vector<QUuid> ids;
        for (const FocusTask& t : store->tasks().list())
            ids.push_back(t.id);
        return ids;
    }

    // Runs the operation on a store with nothing pending and tells how it wrote the state file.
    Saved savedBy(const std::function<void()>& operation)
    {
        if (store->hasPendingSave())
            store->save();
        files.clearLog();
        operation();
        const bool wrote = files.writeCount(QStringLiteral("state.json")) > 0;
        const bool pending = store->hasPendingSave();
        if (wrote)
            return pending ? Saved::atOnceThenLater : Saved::atOnce;
        return pending ? Saved::later : Saved::no;
    }
};

} // namespace velmo::test
