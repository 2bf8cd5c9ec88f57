#pragma once

#include "Settings.h"

#include <QObject>

#include <functional>

namespace velmo {

class AppStore;

// The user's settings, changed by the settings pane and the guide; every change schedules a
// save.
class SettingsStore : public QObject {
    Q_OBJECT

public:
    explicit SettingsStore(AppStore& store);

    const Settings& current() const;
    void set(const Settings& settings);
    void update(const std::function<void(Settings&)>& change);

Q_SIGNALS:
    void changed();
    // After changed, once for each setting whose value changed, in the written order.
    void settingChanged(velmo::SettingKey key);

private:
    AppStore& m_store;
};

} // namespace velmo
