// Deletion with undo, the recently deleted list, and note operations.
#include "AppStore.h"

namespace velmo {
} // namespace velmo
