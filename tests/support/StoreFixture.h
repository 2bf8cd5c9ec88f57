#pragma once

#include "FakeClock.h"
#include "FakeScheduler.h"
#include "FaultyFileSystem.h"

#include "common/Json.h"
#include "store/AppStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace velmo::test {

// A store in a private temporary data folder, on virtual time and an injectable file system.
class StoreFixture : public ::testing::Test {
protected:
    QTemporaryDir temp;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FaultyFileSystem files;
    std::unique_ptr<AppStore> store;

    QString dataDir() const { return temp.path() + QStringLiteral("/Velmo"); }

    // The open task with this title (tests name tasks uniquely), and the open titles joined.
    QUuid id(const QString& title) const
    {
        for (const FocusTask& t : store->tasks().list())
            if (t.title == title)
                return t.id;
        return {};
    }

    QString order(const QString& separator = {}) const
    {
        QStringList titles;
        for (const FocusTask& t : store->tasks().list())
            titles.append(t.title);
        return titles.join(separator);
    }

    QString path(const QString& name) const { return dataDir() + QLatin1Char('/') + name; }

    // A store of the data folder with everything read: a state file the store wrote is read in
    // two parts, and the second is taken in at once unless `wholeWorkspace` is false.
    AppStore& makeStore(double checkpointInterval = 0, bool wholeWorkspace = true)
    {
        store.reset();
        store = std::make_unique<AppStore>(
            dataDir(), [this] { return clock.now(); }, checkpointInterval, scheduler, files);
        if (wholeWorkspace)
            store->finishReading();
        return *store;
    }

    // Writes raw bytes (a fixture) as the state file.
    void writeState(const QByteArray& bytes)
    {
        QDir().mkpath(dataDir());
        QFile f(path(QStringLiteral("state.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void writeState(const Json& json) { writeState(QByteArray::fromStdString(json.dump())); }

    QByteArray readBytes(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    Json readState() const { return json::parse(readBytes(QStringLiteral("state.json"))); }
    bool stateExists() const { return QFile::exists(path(QStringLiteral("state.json"))); }

    // A minimal valid state file of the current format.
    static Json emptyState()
    {
        return Json{{"version", 6},           {"tasks", Json::array()},
                    {"ideas", Json::array()}, {"completedTasks", Json::array()},
                    {"clips", Json::array()}, {"settings", Json::object()},
                    {"writingText", ""},      {"notes", Json::array()}};
    }
};

} // namespace velmo::test
