#pragma once

#include <functional>
#include <optional>
#include <type_traits>

namespace velmo::test {

// What `action` threw as an `E`, read through `read` (for instance the error's code);
// nothing when it threw nothing. Another exception type escapes and fails the test.
template <class E, class Read>
auto thrownAs(const std::function<void()>& action, Read read)
    -> std::optional<std::decay_t<std::invoke_result_t<Read, const E&>>>
{
    try {
        action();
    } catch (const E& error) {
        return std::invoke(read, error);
    }
    return std::nullopt;
}

} // namespace velmo::test
