/*
 * Gives access to the settings record that AppStore owns; both ways of changing it end in
 * settingsDidChange, which is handed the values from before.
 */
#include "SettingsStore.h"

#include "AppStore.h"

namespace velmo {

SettingsStore::SettingsStore(AppStore& store) : m_store(store) {}

const Settings& SettingsStore::current() const
{
    return m_store.m_settings;
}

void SettingsStore::set(const Settings& settings)
{
    // `settings` may be the store's own record.
    const Settings before = m_store.m_settings;
    m_store.m_settings = settings;
    m_store.settingsDidChange(before);
}

void SettingsStore::update(const std::function<void(Settings&)>& change)
{
    // Copied first, because change edits the live record in place.
    const Settings before = m_store.m_settings;
    change(m_store.m_settings);
    m_store.settingsDidChange(before);
}

} // namespace velmo
