#include "PublishingServices.h"

namespace velmo {

PublishingServices PublishingServices::make()
{
    return {};
}

} // namespace velmo
