#pragma once

#include "clipboard/ClipboardService.h"

#include <vector>

namespace velmo::test {

// The clipboard service with a scripted result of writing a clip back.
class RecordingClipboard final : public ClipboardService {
public:
    using ClipboardService::ClipboardService;
    bool succeeds = true;
    std::vector<Clip> copied;
    bool copy(const Clip& clip) override
    {
        copied.push_back(clip);
        return succeeds;
    }
};

} // namespace velmo::test
