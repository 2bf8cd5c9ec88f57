#pragma once

#include "platform/FileChooser.h"

#include <vector>

namespace velmo::test {

// A file chooser the test answers: requests (to open or to save) wait until choose() or cancel() ends the oldest.
class FakeFileChooser final : public FileChooser {
public:
    std::vector<OpenRequest> requests;
    std::vector<SaveRequest> saveRequests;

    void chooseFileToOpen(const OpenRequest& request, Completion completion) override
    {
        requests.push_back(request);
        m_pending.push_back(std::move(completion));
    }

    void chooseFileToSave(const SaveRequest& request, Completion completion) override
    {
        saveRequests.push_back(request);
        m_pending.push_back(std::move(completion));
    }

    bool isOpen() const { return !m_pending.empty(); }
    // The user picks this file.
    void choose(const QString& path) { finish(path); }
    // The user cancels.
    void cancel() { finish(std::nullopt); }

private:
    void finish(std::optional<QString> path)
    {
        if (m_pending.empty())
            return;
        Completion completion = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        completion(std::move(path));
    }

    std::vector<Completion> m_pending;
};

} // namespace velmo::test
