// Task creation.
#include "AppStore.h"

namespace velmo {
} // namespace velmo
