// Merging an archive into the workspace, and the way out of recovery mode.
#include "AppStore.h"

namespace velmo {
} // namespace velmo
