// A capture module as another build of Velmo leaves it installed: the entry point every
// version has, and a table the program must refuse before it calls anything in it.

#include "recording/RecordingCaptureModule.h"

namespace {

#ifdef VELMO_UNVERSIONED_TABLE
// The table as it was before it carried a version: a function where the version now is.
void* makeNothing()
{
    return nullptr;
}

struct Table {
    void* (*makeDesktop)();
    void* (*makeMediaServices)(int);
};

constexpr Table table{.makeDesktop = makeNothing, .makeMediaServices = nullptr};
#else
// A module of a later version, whose table this program would misread.
constexpr velmo::RecordingCaptureModule table{.version = velmo::recordingCaptureModuleVersion + 1,
                                              .makeDesktop = nullptr,
                                              .makeMediaServices = nullptr,
                                              .movieDuration = nullptr,
                                              .makeStudioProjects = nullptr};
#endif

} // namespace

extern "C" __attribute__((visibility("default"))) const void* velmo_recording_capture_module()
{
    return &table;
}
