#pragma once

#include "platform/HotKeyService.h"

#include <QList>

#include <vector>

namespace velmo::test {

// Hot keys without a desktop: records what is registered, refuses the combinations another
// application "holds", and presses keys on request.
class FakeHotKeyService final : public HotKeyService {
public:
    struct Registration {
        HotKeyID id;
        HotKeyCombination combination;
    };

    // Combinations another application holds.
    QList<HotKeyCombination> taken;
    // Every registration attempt, granted or not, in order.
    std::vector<Registration> attempts;

    bool registerHotKey(HotKeyID id, const HotKeyCombination& combination) override
    {
        attempts.push_back({id, combination});
        if (taken.contains(combination))
            return false;
        for (const Registration& r : m_registered)
            if (r.id == id)
                return false;
        m_registered.push_back({id, combination});
        return true;
    }

    void unregisterHotKey(HotKeyID id) override
    {
        std::erase_if(m_registered, [&](const Registration& r) { return r.id == id; });
    }

    const std::vector<Registration>& registered() const { return m_registered; }
    QList<HotKeyCombination> registeredCombinations() const
    {
        QList<HotKeyCombination> combinations;
        for (const Registration& r : m_registered)
            combinations.append(r.combination);
        return combinations;
    }

    // Presses a registered combination; false when nothing holds it.
    bool press(const HotKeyCombination& combination)
    {
        for (const Registration& r : m_registered)
            if (r.combination == combination) {
                Q_EMIT pressed(r.id);
                return true;
            }
        return false;
    }

private:
    std::vector<Registration> m_registered;
};

} // namespace velmo::test
