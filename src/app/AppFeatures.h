#pragma once

#include "common/Feature.h"

#include <memory>
#include <vector>

namespace velmo {

struct FeatureContext;
class FeatureRegistry;

// Adds the subsystems the shell is made of to `registry`, in launch order.
void addAppFeatures(FeatureRegistry& registry);

// The subsystems the shell launches and shuts down, each made after the features it needs and
// otherwise in launch order; they shut down in the reverse order. Each makes its controllers
// from `context` and finds the others through `context.features`; subsystems with views
// register their pages and sections in `context.pages`.
std::vector<std::unique_ptr<Feature>> makeAppFeatures(const FeatureContext& context);

} // namespace velmo
