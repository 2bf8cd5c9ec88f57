#include "VelmoCloudSnapshot.h"

namespace velmo {
} // namespace velmo
