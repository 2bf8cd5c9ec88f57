#pragma once

#include "common/Sha256.h"
#include "common/UuidText.h"
#include "platform/FileSystem.h"
#include "recording/RecordingController.h"
#include "studio/RecordingStudioProject.h"

#include "FakeClock.h"
#include "FakeRecordingAccount.h"
#include "FakeScheduler.h"
#include "FaultyFileSystem.h"
#include "StudioSamples.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace velmo::test {

// A real controller on a temporary recordings folder with one kept take in its library, whose
// complete Studio project is saved beside it: what the Studio session's tests start from.
class StudioSessionFixture : public ::testing::Test {
protected:
    // A controller on the folder as the program makes one (the library read, what a crash
    // left settled), on the fixture's files, clock and scheduler; `services` gives the rest.
    std::unique_ptr<RecordingController> makeController(RecordingController::Services services = {})
    {
        services.files = &files;
        services.clock = &clock;
        services.scheduler = &scheduler;
        return RecordingController::make(folder, account, true, std::move(services));
    }
    // Puts `take` in the controller's library and saves its complete project (60 s).
    RecordingStudioProject addTake(const VelmoRecording& take)
    {
        entry = take;
        studioFolder = RecordingStudioProject::directory(path(entry.filename));
        RecordingStudioProject project = studioProject(studioFolder);
        project.isComplete = true;
        project.save(files);
        controller->library().recordings.push_back(entry);
        return project;
    }
    // A 60 s take called "Take" whose capture movie is on disk, kept in the persisted library
    // with its complete project: the usual start of an editing session.
    void keepCapturedTake()
    {
        VelmoRecording take = VelmoRecording::make(QStringLiteral("Take"), 60, QString(), clock.now());
        take.filename = uuidText(take.id) + QStringLiteral(".capture.mov");
        addTake(take);
        QFile capture(path(entry.filename));
        ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
        capture.write("capture");
        capture.close();
        controller->library().persist();
    }
    QString path(const QString& name) const { return QDir(folder).filePath(name); }
    QString draftPath() const { return QDir(studioFolder).filePath(QStringLiteral("draft.json")); }
    // The baseline a session of the take records: the digest of "project.json" as stored.
    QString projectDigest() const
    {
        return sha256Hex(FileSystem::real().readFile(QDir(studioFolder).filePath(QStringLiteral("project.json"))));
    }

    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("recordings"));
    FakeRecordingAccount account;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FaultyFileSystem files;
    std::unique_ptr<RecordingController> controller;
    VelmoRecording entry;
    QString studioFolder;
};

} // namespace velmo::test
