#pragma once

#include "VelmoCloudSession.h"

#include <optional>

namespace velmo {

// Where the cloud controller keeps the signed-in session.
class VelmoCloudSessionStorage {
public:
    virtual ~VelmoCloudSessionStorage() = default;

    // The stored session, or nothing when signed out. Throws VelmoCloudError keychain, or
    // JsonError when the stored data is no session.
    virtual std::optional<VelmoCloudSession> read() = 0;
    // Replaces the stored session. Throws VelmoCloudError keychain, or JsonError for a
    // session that cannot be encoded.
    virtual void write(const VelmoCloudSession& session) = 0;
    // Removes it; removing a missing session succeeds. Throws VelmoCloudError keychain.
    virtual void remove() = 0;
};

} // namespace velmo
