/*
 * Turns the app information's address and publishable key into a configuration, giving nothing as
 * soon as one check fails, and supplies the website's address with a built-in fallback.
 */
#include "VelmoCloudConfiguration.h"

#include "platform/AppInfo.h"
#include "platform/ServiceAddress.h"

namespace velmo {

namespace {

bool isLoopbackHost(const QString& host)
{
    // QUrl reports an IPv6 host without its square brackets, hence the bare form here.
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

std::optional<VelmoCloudConfiguration> VelmoCloudConfiguration::fromAppInfo(const AppInfo& info)
{
    const std::optional<QString> address = info.string(urlKey);
    if (!address)
        return std::nullopt;
    const QUrl url(*address, QUrl::StrictMode);
    // No user name or password inside the address, and nothing but http(s) to the loopback.
    if (!isServiceAddress(url))
        return std::nullopt;
    // Plain http gets past this step only for a loopback host. The suffix begins with a dot, so a
    // host that merely ends in the same letters is refused.
    if (!isLoopbackHost(url.host())) {
        if (url.scheme() != QLatin1String("https") || !url.host().endsWith(latin1(projectDomainSuffix)))
            return std::nullopt;
    }
    const std::optional<QString> key = info.string(publishableKeyKey);
    if (!key || !key->startsWith(latin1(publishableKeyPrefix)))
        return std::nullopt;
    return VelmoCloudConfiguration{url, *key};
}

std::optional<VelmoCloudConfiguration> VelmoCloudConfiguration::bundled()
{
    return fromAppInfo(AppInfo::installed());
}

QUrl VelmoCloudConfiguration::website(const AppInfo& info)
{
    return info.address(websiteKey).value_or(QUrl(QStringLiteral(VELMO_WEBSITE_URL)));
}

QUrl VelmoCloudConfiguration::website()
{
    // Worked out on the first call and then kept for the life of the process.
    static const QUrl url = website(AppInfo::installed());
    return url;
}

} // namespace velmo
