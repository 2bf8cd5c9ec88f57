// The two notch pin slots.
#include "AppStore.h"

namespace velmo {
} // namespace velmo
