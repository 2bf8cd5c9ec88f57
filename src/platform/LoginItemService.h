#pragma once

#include <stdexcept>
#include <string>

namespace velmo {

// The registration of Velmo as an application started when the user logs in.
enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

// A registration or removal that failed; the text is the system's reason, ready to show.
class LoginItemError : public std::runtime_error {
public:
    explicit LoginItemError(const std::string& reason) : std::runtime_error(reason) {}
};

// Starting Velmo at login, as the desktop provides it.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;

    virtual LoginItemStatus status() = 0;
    // Both throw (LoginItemError, FileError or another std::exception) with the reason.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
    // Shows the desktop's own list of startup applications, where a registration awaiting
    // approval is allowed.
    virtual void openSettings() {}
};

} // namespace velmo
