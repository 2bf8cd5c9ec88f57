#pragma once

#include "platform/DesktopAppearance.h"

namespace velmo::test {

// A desktop whose colour scheme and motion wish tests set by hand; like the real one, it
// signals only a real change.
class FakeDesktopAppearance final : public DesktopAppearance {
public:
    using DesktopAppearance::DesktopAppearance;

    ColorScheme colorScheme() const override { return m_colorScheme; }
    bool animationsEnabled() const override { return m_animationsEnabled; }

    void setColorScheme(ColorScheme scheme)
    {
        if (scheme == m_colorScheme)
            return;
        m_colorScheme = scheme;
        Q_EMIT colorSchemeChanged();
    }

    void setAnimationsEnabled(bool enabled)
    {
        if (enabled == m_animationsEnabled)
            return;
        m_animationsEnabled = enabled;
        Q_EMIT animationsEnabledChanged();
    }

private:
    ColorScheme m_colorScheme = ColorScheme::noPreference;
    bool m_animationsEnabled = true;
};

} // namespace velmo::test
