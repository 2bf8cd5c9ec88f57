// Converting the workspace to and from the cloud snapshot.
#include "AppStore.h"

#include "cloud/VelmoCloudSnapshot.h"

namespace velmo {
} // namespace velmo
