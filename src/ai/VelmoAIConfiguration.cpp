/*
 * Reads the app information to choose between the shared service and OpenAI, and builds the
 * matching generator. Addresses from the app information pass through exactAddress(), and an
 * unusable one ends differently for each service: the shared generator is still made, without an
 * endpoint, while OpenAI falls back to its default root.
 */
#include "VelmoAIConfiguration.h"

#include "OpenAINoteTaskGenerator.h"
#include "SharedAIIdentity.h"
#include "SharedNoteTaskGenerator.h"
#include "platform/AppInfo.h"

namespace velmo::VelmoAIConfiguration {

namespace {

// An address whose scheme is written exactly so (Qt would read "HTTPS:" as "https:").
std::optional<QUrl> exactAddress(const AppInfo& info, std::string_view key)
{
    const std::optional<QString> text = info.string(key);
    if (!text || !(text->startsWith(QLatin1String("https:")) || text->startsWith(QLatin1String("http:"))))
        return std::nullopt;
    return info.address(key);
}

} // namespace

bool isShared(const AppInfo& info)
{
    return info.boolean(sharedEnabledKey).value_or(false);
}

std::optional<QUrl> endpoint(const AppInfo& info)
{
    return exactAddress(info, sharedURLKey);
}

QUrl openAIRoot(const AppInfo& info)
{
    return exactAddress(info, openAIURLKey).value_or(OpenAINoteTaskGenerator::defaultAPIRoot);
}

std::unique_ptr<NoteTaskGenerating> generator(const AppInfo& info, const GeneratorParts& parts)
{
    if (isShared(info)) {
        // The lambda holds a reference to the secret store itself, not to `parts`, so the store
        // must outlive the generator while `parts` need not. The key is looked up when the
        // generator calls the lambda, not here.
        return std::make_unique<SharedNoteTaskGenerator>(
            endpoint(info), [&secrets = parts.secrets] { return SharedAIIdentity(secrets).key(); }, parts.clock,
            parts.scheduler);
    }
    return std::make_unique<OpenAINoteTaskGenerator>(openAIRoot(info), parts.scheduler);
}

} // namespace velmo::VelmoAIConfiguration
