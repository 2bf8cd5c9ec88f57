#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace velmo {

// The application the user works in, as far as the desktop names it.
struct FrontApplication {
    // A stable identifier of the application (its window class on X11), case kept.
    std::optional<QString> identifier;
    // The name to show.
    std::optional<QString> name;

    bool operator==(const FrontApplication&) const = default;
};

class FrontmostApplication {
public:
    virtual ~FrontmostApplication() = default;

    // The desktop's own answer; none where it cannot tell.
    static std::shared_ptr<FrontmostApplication> system();

    // None when no application is active.
    virtual std::optional<FrontApplication> frontmost() = 0;
};

} // namespace velmo
