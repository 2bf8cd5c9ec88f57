/*
 * Builds the cloud service only when a bundled configuration is found, and shares that one object,
 * or null, between the returned struct and the publisher.
 */
#include "PublishingServices.h"

#include "RecordingCloudService.h"
#include "RecordingPublisher.h"

#include "cloud/VelmoCloudConfiguration.h"
#include "platform/Clock.h"
#include "platform/Pasteboard.h"

namespace velmo {

PublishingServices PublishingServices::make()
{
    std::shared_ptr<RecordingCloudServing> service;
    if (const std::optional<VelmoCloudConfiguration> configuration = VelmoCloudConfiguration::bundled())
        service = std::make_shared<RecordingCloudService>(*configuration, VelmoCloudConfiguration::website());
    // Copied, not moved: the returned struct still needs the pointer, null or not.
    auto publisher = std::make_shared<RecordingPublisher>(service, Pasteboard::general(), Clock::system());
    return {.cloudService = service, .publisher = std::move(publisher)};
}

} // namespace velmo
