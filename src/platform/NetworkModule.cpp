#include "NetworkModule.h"

#include "common/SharedLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <atomic>

namespace velmo {

namespace {

std::atomic<bool> loaded = false;

// Installed beside the program's libraries; in a build tree, where the build put it.
QStringList candidatePaths()
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString folder = QFileInfo(program).absolutePath();
    return {
        QDir::cleanPath(folder + QStringLiteral("/" VELMO_LIBDIR_FROM_BINDIR "/velmo/" VELMO_NETWORK_MODULE_FILE)),
        QStringLiteral(VELMO_NETWORK_MODULE_BUILD_PATH),
    };
}

struct Loaded {
    const NetworkModule* module = nullptr;
    std::string error;
};

Loaded load()
{
    Loaded result;
    QString path;
    for (const QString& candidate : candidatePaths()) {
        if (QFile::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        result.error = VELMO_NETWORK_MODULE_FILE " is missing (reinstall velmo)";
        return result;
    }
    // Kept for the rest of the run: replies and listeners made by it may live until the end.
    static SharedLibrary library(QFile::encodeName(path).constData(), "velmo");
    const NetworkModule* (*entry)() = nullptr;
    library.resolve(entry, "velmo_network_module");
    if (!library.isUsable() || !entry) {
        result.error = library.error();
        return result;
    }
    result.module = entry();
    loaded = result.module != nullptr;
    return result;
}

} // namespace

const NetworkModule* networkModule(std::string* error)
{
    static const Loaded once = load();
    if (error)
        *error = once.error;
    return once.module;
}

bool isNetworkModuleLoaded()
{
    return loaded;
}

} // namespace velmo
