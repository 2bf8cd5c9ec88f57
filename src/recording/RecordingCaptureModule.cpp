#include "RecordingCaptureModule.h"

#include "platform/VelmoModule.h"

#include <atomic>

namespace velmo {

namespace {

std::atomic<bool> loaded = false;

} // namespace

const RecordingCaptureModule* recordingCaptureModule(std::string* error)
{
    static const OpenedModule<RecordingCaptureModule> once = [] {
        OpenedModule<RecordingCaptureModule> opened(VELMO_CAPTURE_MODULE_FILE, VELMO_CAPTURE_MODULE_BUILD_PATH,
                                                    "velmo_recording_capture_module");
        loaded = opened.module != nullptr;
        return opened;
    }();
    return once.get(error);
}

bool isRecordingCaptureModuleLoaded()
{
    return loaded;
}

} // namespace velmo
