#include "recording/RecordingCaptureModule.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <string>

using namespace velmo;

namespace {

std::string refusal(const std::string& file)
{
    return file + " belongs to another version of Velmo (reinstall velmo)";
}

} // namespace

// A module left installed by another build of Velmo is refused before anything in it is
// called, with the sentence a take's start shows, as a missing module is.
TEST(RecordingCaptureModuleTest, AModuleOfAnotherVersionIsRefusedWithItsSentence)
{
    const RecordingCaptureModule current{.version = recordingCaptureModuleVersion,
                                         .makeDesktop = nullptr,
                                         .makeMediaServices = nullptr,
                                         .movieDuration = nullptr,
                                         .makeStudioProjects = nullptr};
    RecordingCaptureModule older = current;
    older.version = recordingCaptureModuleVersion - 1;
    const struct {
        const char* name;
        const RecordingCaptureModule* table;
        bool accepted;
    } tables[] = {
        {"the program's version", &current, true},
        {"an older version", &older, false},
        {"no table at all", nullptr, false},
    };
    for (const auto& c : tables) {
        std::string error;
        const RecordingCaptureModule* checked = checkedRecordingCaptureModule(c.table, "libvelmo_capture.so", error);
        EXPECT_EQ(checked, c.accepted ? c.table : nullptr) << c.name;
        EXPECT_EQ(error, c.accepted ? std::string() : refusal("libvelmo_capture.so")) << c.name;
    }

    // Modules built for this test and opened as the program opens its own.
    for (const char* path : {VELMO_NEWER_CAPTURE_MODULE, VELMO_UNVERSIONED_CAPTURE_MODULE}) {
        const std::string file = QFileInfo(QString::fromUtf8(path)).fileName().toStdString();
        std::string error;
        EXPECT_EQ(openRecordingCaptureModule(file.c_str(), path, &error), nullptr) << path;
        EXPECT_EQ(error, refusal(file)) << path;
    }
}
