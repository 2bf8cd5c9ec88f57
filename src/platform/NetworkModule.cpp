/*
 * Opens the network module on the first request for it and records whether that worked, so the
 * state can be asked without causing a load.
 */
#include "NetworkModule.h"

#include "VelmoModule.h"

#include <atomic>

namespace velmo {

namespace {

std::atomic<bool> loaded = false;

} // namespace

const NetworkModule* networkModule(std::string* error)
{
    // A failed opening is kept too; later calls do not retry.
    static const OpenedModule<NetworkModule> once = [] {
        OpenedModule<NetworkModule> opened(VELMO_NETWORK_MODULE_FILE, VELMO_NETWORK_MODULE_BUILD_PATH,
                                           "velmo_network_module");
        loaded = opened.module != nullptr;
        return opened;
    }();
    return once.get(error);
}

bool isNetworkModuleLoaded()
{
    return loaded;
}

} // namespace velmo
