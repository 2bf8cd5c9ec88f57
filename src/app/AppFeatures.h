#pragma once

#include "common/Feature.h"

#include <memory>
#include <vector>

namespace velmo {

class AppCoordinator;

// The subsystems the shell launches and shuts down, in launch order; they shut down in the
// reverse order.
std::vector<std::unique_ptr<Feature>> makeAppFeatures(AppCoordinator& app);

} // namespace velmo
