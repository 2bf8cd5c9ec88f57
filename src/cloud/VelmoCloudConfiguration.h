#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <string_view>

namespace velmo {

class AppInfo;

// Where the hosted cloud backend is and the publishable key Velmo addresses it with, from the
// app information. Without a usable pair the cloud stays off and says it is being set up.
struct VelmoCloudConfiguration {
    // App information keys.
    static constexpr std::string_view urlKey = "VelmoCloudURL";
    static constexpr std::string_view publishableKeyKey = "VelmoCloudPublishableKey";
    static constexpr std::string_view websiteKey = "VelmoWebsiteURL";
    // The backend provider's project domain and the form of its publishable keys.
    static constexpr std::string_view projectDomainSuffix = ".supabase.co";
    static constexpr std::string_view publishableKeyPrefix = "sb_publishable_";

    // The base address; every backend path is resolved against its host.
    QUrl url;
    // Sent as the `apikey` header of every backend request.
    QString publishableKey;

    bool operator==(const VelmoCloudConfiguration&) const = default;

    // The address must be https on a host of the provider's project domain, and the key must
    // carry the provider's prefix. A loopback host (127.0.0.1, ::1) is accepted over http or
    // https whatever its name, so that the real program can be pointed at a local server; the
    // key is checked all the same. A path and a port are kept.
    static std::optional<VelmoCloudConfiguration> fromAppInfo(const AppInfo& info);
    // fromAppInfo() of the installed app information.
    static std::optional<VelmoCloudConfiguration> bundled();

    // The product website's root: the app information's address when it names a secure one,
    // else the address built into this program.
    static QUrl website(const AppInfo& info);
    static QUrl website();
};

} // namespace velmo
