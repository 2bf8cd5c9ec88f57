#pragma once

#include "common/Feature.h"

#include <memory>
#include <vector>

namespace velmo {

class AppCoordinator;
class PageViews;

// The subsystems the shell launches and shuts down, in launch order; they shut down in the
// reverse order. Subsystems with views register their pages and sections in `pages`.
std::vector<std::unique_ptr<Feature>> makeAppFeatures(AppCoordinator& app, PageViews& pages);

} // namespace velmo
