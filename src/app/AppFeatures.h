#pragma once

#include "common/Feature.h"

#include <memory>
#include <vector>

namespace velmo {

struct FeatureContext;

// The subsystems the shell launches and shuts down, in launch order; they shut down in the
// reverse order. Each makes its controllers from `context`; subsystems with views register
// their pages and sections in `context.pages`.
std::vector<std::unique_ptr<Feature>> makeAppFeatures(const FeatureContext& context);

} // namespace velmo
