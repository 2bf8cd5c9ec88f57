#pragma once

#include "FakeCloudBackend.h"
#include "FakeScheduler.h"
#include "FakeSecretStore.h"
#include "FaultyFileSystem.h"
#include "TaskOutcome.h"

#include "cloud/CloudSnapshotMapping.h"
#include "cloud/VelmoCloudController.h"
#include "cloud/VelmoCloudKeychain.h"
#include "oauth/GoogleCalendarKeychain.h"
#include "platform/FileSystem.h"
#include "store/AppStore.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <memory>

namespace velmo::test {

// One computer signed in to the fake cloud backend: a data folder with its store, a keyring in
// memory and the cloud controller made as the shell makes it, on virtual time.
class CloudComputer {
public:
    CloudComputer(QString dataDirectory, FakeClock& clock, FakeScheduler& scheduler, FakeCloudBackend& backend)
        : dataDirectory(std::move(dataDirectory))
        , clock(clock)
        , scheduler(scheduler)
        , backend(backend)
        , store(std::make_unique<AppStore>(
              this->dataDirectory, [&clock] { return clock.now(); }, 0, scheduler, FileSystem::real()))
        , vault(std::make_shared<VelmoCloudKeychain>(secrets))
    {}

    const QString dataDirectory;
    FakeClock& clock;
    FakeScheduler& scheduler;
    FakeCloudBackend& backend;
    std::unique_ptr<AppStore> store;
    FakeSecretStore secrets;
    std::shared_ptr<VelmoCloudKeychain> vault;
    // The cloud folder's files (the store keeps the real ones).
    FaultyFileSystem cloudFiles;
    // What the browser sign-in yields; the default signs in as `user`.
    VelmoCloudBrowserSignIn browserSignIn;
    std::unique_ptr<VelmoCloudController> controller;

    VelmoCloudConfiguration configuration() const
    {
        return {backend.url(), QString::fromLatin1(FakeCloudBackend::publishableKey)};
    }

    VelmoCloudController& makeController(bool allowConnection = true)
    {
        controller.reset();
        VelmoCloudDependencies dependencies;
        dependencies.vault = vault;
        dependencies.configuration = [this] { return std::optional<VelmoCloudConfiguration>(configuration()); };
        dependencies.browserSignIn = [this](const VelmoCloudConfiguration& c) { return browserSignIn(c); };
        dependencies.calendarVault = std::make_shared<GoogleCalendarKeychain>(secrets);
        dependencies.website = [this] { return backend.url(); };
        dependencies.clock = &clock;
        dependencies.scheduler = &scheduler;
        dependencies.files = &cloudFiles;
        controller = std::make_unique<VelmoCloudController>(*store, allowConnection, std::move(dependencies));
        return *controller;
    }

    // A session the backend issued for `user`, its expiry completed now.
    VelmoCloudSession newSession(const FakeCloudBackend::User& user)
    {
        return readVelmoCloudSession(backend.signIn(user)).completed(clock.now());
    }
    void keepSession(const VelmoCloudSession& session) { vault->write(session); }

    QString cloudFolder() const { return dataDirectory + QStringLiteral("/cloud"); }
    void writeCloudFile(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(cloudFolder());
        QFile file(cloudFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void writeLocalState(const VelmoCloudLocalState& state) const
    {
        writeCloudFile(QStringLiteral("sync-state.json"), json::dump(toJson(state)));
    }
    VelmoCloudLocalState readLocalState() const
    {
        QFile file(cloudFolder() + QStringLiteral("/sync-state.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return readVelmoCloudLocalState(json::parse(file.readAll()));
    }
    // The backups with this label, by file name.
    QStringList backups(const QString& label) const
    {
        return QDir(cloudFolder()).entryList({label + QStringLiteral("-*.json")}, QDir::Files);
    }

    QStringList taskTitles() const
    {
        QStringList titles;
        for (const FocusTask& task : store->tasks().list())
            titles.append(task.title);
        return titles;
    }

    // This computer signed in as `user` and in agreement with the account's row: the row
    // holds this workspace (a new revision of it unless `row` is false: the row is taken as
    // it is), and the sync state remembers that revision and fingerprint.
    void bind(const FakeCloudBackend::User& user, bool putRow = true)
    {
        keepSession(newSession(user));
        const VelmoCloudSnapshot snapshot = checkpoint(*store);
        if (putRow)
            backend.putRow(user.id, json::parse(json::dump(toJson(snapshot))));
        writeLocalState({user.id, true, backend.rows.at(user.id).revision, snapshot.fingerprint(), clock.now()});
    }

    // Runs the task to its end on the event loop and hands back how it ended.
    template <class T>
    std::shared_ptr<TaskOutcome<T>> run(QCoro::Task<T> task)
    {
        auto outcome = watch(std::move(task));
        EXPECT_TRUE(outcome->wait(20000));
        return outcome;
    }
    void sync() { run(controller->sync()); }
};

} // namespace velmo::test
