/*
 * Opens the capture module, checks the version of its table and keeps the answer for the rest of
 * the run. The cached accessor goes through the opener and the opener through the check, so a
 * table of another version comes back as null with a reason.
 */
#include "RecordingCaptureModule.h"

#include "platform/VelmoModule.h"

#include <atomic>

namespace velmo {

namespace {

// Kept apart from the cached result below, so that asking whether the module is loaded does not
// open it.
std::atomic<bool> loaded = false;

struct Opened {
    const RecordingCaptureModule* module = nullptr;
    std::string error;
};

} // namespace

const RecordingCaptureModule* checkedRecordingCaptureModule(const RecordingCaptureModule* table,
                                                            const std::string& file, std::string& error)
{
    if (!table || table->version != recordingCaptureModuleVersion) {
        error = file + " belongs to another version of Velmo (reinstall velmo)";
        return nullptr;
    }
    return table;
}

const RecordingCaptureModule* openRecordingCaptureModule(const char* file, const char* buildPath, std::string* error)
{
    const OpenedModule<RecordingCaptureModule> opened(file, buildPath, "velmo_recording_capture_module");
    std::string reason;
    const RecordingCaptureModule* module = opened.get(&reason);
    if (module || reason.empty()) // an entry point that gave no table is of no version of ours
        module = checkedRecordingCaptureModule(module, file, reason);
    if (error)
        *error = reason;
    return module;
}

const RecordingCaptureModule* recordingCaptureModule(std::string* error)
{
    // Initialised once even when several threads arrive together. A failed opening is kept as
    // well: later calls return the same null and error without trying again.
    static const Opened once = [] {
        Opened opened;
        opened.module =
            openRecordingCaptureModule(VELMO_CAPTURE_MODULE_FILE, VELMO_CAPTURE_MODULE_BUILD_PATH, &opened.error);
        loaded = opened.module != nullptr;
        return opened;
    }();
    if (error)
        *error = once.error;
    return once.module;
}

bool isRecordingCaptureModuleLoaded()
{
    return loaded;
}

} // namespace velmo
