#pragma once

#include <QUrl>

#include <memory>
#include <optional>
#include <string_view>

namespace velmo {

class AppInfo;
class Clock;
class NoteTaskGenerating;
class Scheduler;
class SecretStore;

// Which service drafts tasks from a note, from the app information: Velmo's shared AI
// service when the build switches it on, else OpenAI with the user's own key. Read afresh on
// every call.
namespace VelmoAIConfiguration {

// App information keys.
inline constexpr std::string_view sharedEnabledKey = "VelmoSharedAIEnabled";
inline constexpr std::string_view sharedURLKey = "VelmoSharedAIURL";
inline constexpr std::string_view openAIURLKey = "VelmoOpenAIURL";

// True exactly when "VelmoSharedAIEnabled" is the JSON Boolean true (the string "true" is not).
bool isShared(const AppInfo& info);
// The shared service's address exactly as written: https with no user name or password
// (plain http only to the loopback addresses, for local stand-ins); nothing otherwise.
std::optional<QUrl> endpoint(const AppInfo& info);
// OpenAI's API root: "VelmoOpenAIURL" when it is a usable address, else OpenAI's own.
QUrl openAIRoot(const AppInfo& info);

// What a generator is made with besides the app information.
struct GeneratorParts {
    // The keyring, for the shared service's installation key.
    SecretStore& secrets;
    const Clock& clock;
    Scheduler& scheduler;
};

// The generator the review uses: the shared one when isShared (even with no usable address:
// every request then fails with sharedUnavailable), else OpenAI's.
std::unique_ptr<NoteTaskGenerating> generator(const AppInfo& info, const GeneratorParts& parts);

} // namespace VelmoAIConfiguration

} // namespace velmo
