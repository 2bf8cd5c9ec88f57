// Feeds arbitrary bytes to the readers of workspace archives and cloud snapshots, the two
// files Velmo takes from outside. Besides not crashing, whatever a reader accepts must write
// out and read back unchanged, and a valid snapshot merged with itself must stay the same.
#include "cloud/VelmoCloudError.h"
#include "cloud/VelmoCloudSnapshot.h"
#include "common/Json.h"
#include "store/AppStore.h"
#include "store/VelmoArchive.h"

#include <cstdint>
#include <optional>

#include "PropertyBroken.h"

using namespace velmo;

namespace {

void fuzzArchive(const Json& value)
{
    std::optional<VelmoArchive> accepted;
    try {
        VelmoArchive archive = readVelmoArchive(value);
        AppStore::checkArchive(archive);
        accepted = std::move(archive);
    } catch (const JsonError&) {
    } catch (const AppStore::ArchiveError&) {}
    if (!accepted)
        return;
    // Any exception from here on is a finding: libFuzzer reports it as a crash.
    const VelmoArchive again = readVelmoArchive(json::parse(json::dump(toJson(*accepted))));
    AppStore::checkArchive(again);
    if (!(again == *accepted))
        fuzz::propertyBroken("an accepted archive does not read back unchanged");
}

void fuzzSnapshot(const Json& value)
{
    std::optional<VelmoCloudSnapshot> accepted;
    try {
        VelmoCloudSnapshot snapshot = readVelmoCloudSnapshot(value);
        snapshot.validate();
        accepted = std::move(snapshot);
    } catch (const JsonError&) {
    } catch (const VelmoCloudError&) {}
    if (!accepted)
        return;
    const QByteArray canonical = accepted->encoded();
    const VelmoCloudSnapshot again = readVelmoCloudSnapshot(json::parse(canonical));
    if (!(again == *accepted) || again.encoded() != canonical)
        fuzz::propertyBroken("a valid snapshot does not read back to the same canonical bytes");
    if (!(accepted->adding(*accepted) == *accepted))
        fuzz::propertyBroken("a snapshot merged with itself changed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    Json value;
    try {
        value = json::parse(bytes);
    } catch (const JsonError&) {
        return 0;
    }
    fuzzArchive(value);
    fuzzSnapshot(value);
    return 0;
}
