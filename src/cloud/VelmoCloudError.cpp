/*
 * Turns each cloud failure code into the sentence the user reads, and recovers the code from a
 * captured exception. The constructor calls message() once and keeps the UTF-8 bytes, so what()
 * can hand out a pointer without building text, while localizedDescription() makes the sentence
 * anew from the code.
 */
#include "VelmoCloudError.h"

namespace velmo {

QString VelmoCloudError::message(Code code)
{
    switch (code) {
    case Code::unavailable:
        return QStringLiteral("Cloud is unavailable. Your changes are saved on this computer; Velmo will try again.");
    case Code::configuration: return QStringLiteral("Velmo Cloud is being set up. Your work stays on this computer.");
    case Code::authentication: return QStringLiteral("Sign in again to resume cloud sync. Your local work is kept.");
    case Code::accountMismatch:
        return QStringLiteral("This computer’s workspace is connected to another Velmo account. Sign out "
                              "in Velmo first, then sign in with the other account.");
    case Code::keychain:
        return QStringLiteral("Velmo couldn’t update your account in the keyring. Unlock this computer and try again.");
    case Code::invalidData:
        return QStringLiteral("This cloud copy couldn’t be read safely. Your local work has not been replaced.");
    // The 5 MB is plain text here, not computed from maximumEncodedSize, so a change to that limit
    // needs a change to this sentence.
    case Code::tooLarge:
        return QStringLiteral(
            "This workspace is larger than the current 5 MB cloud limit. Your work is still saved on this computer.");
    case Code::conflict:
        return QStringLiteral("Your cloud workspace changed on another device. Choose which copy to use; both copies "
                              "will be kept as local backups.");
    case Code::changed: return QStringLiteral("Your work changed during sync. Please try again; both copies are kept.");
    case Code::storage:
        return QStringLiteral("Velmo couldn’t save a local backup. Cloud sync is paused to keep your work safe.");
    }
    // Reached only by a value outside the enumeration. Leaving out a default lets the compiler
    // warn when a new code has no sentence.
    return {};
}

std::optional<VelmoCloudError::Code> VelmoCloudError::codeOf(const std::exception_ptr& error)
{
    // Rethrowing a null exception_ptr is undefined, so "no error" has to leave before the try.
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const VelmoCloudError& cloud) {
        return cloud.code();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace velmo
