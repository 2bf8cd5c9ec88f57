#pragma once

#include "platform/FileSystem.h"
#include "platform/LoginItemService.h"

#include <QString>

namespace velmo {

// Starting at login through the desktop's autostart folder: the entry
// $XDG_CONFIG_HOME/autostart/velmo.desktop (normally ~/.config/autostart) starts the
// executable with --autostart, which tells Velmo it was started at login.
class XdgAutostartLoginItemService final : public LoginItemService {
public:
    // An empty executable means this process's own executable.
    explicit XdgAutostartLoginItemService(QString executable = {}, FileSystem& files = FileSystem::real());

    // $XDG_CONFIG_HOME/autostart/velmo.desktop, or ~/.config/autostart/velmo.desktop when the
    // variable is unset or not an absolute path.
    static QString entryPath();
    // The argument that marks a start at login.
    static QString autostartArgument();
    // The entry's text for the executable; throws LoginItemError when the path cannot be
    // written into an entry safely (a line break or another control character).
    static QByteArray entry(const QString& executable);

    // Enabled while our entry exists and the desktop has not switched it off (Hidden=true, or
    // GNOME's X-GNOME-Autostart-enabled=false, which desktops write when the user turns a
    // startup application off in their settings).
    LoginItemStatus status() override;
    void registerItem() override;
    void unregisterItem() override;

private:
    QString m_executable;
    FileSystem& m_files;
};

} // namespace velmo
