#include "VelmoModule.h"

#include "common/SharedLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace velmo {

namespace {

// The modules opened in this run, for the rest of it. Modules open on whichever thread first
// needs them (the capture module off the main thread at a sign-in).
std::mutex& openedModulesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::unique_ptr<SharedLibrary>>& openedModules()
{
    // Made once and never destroyed: a module's own code may still run as the process ends.
    static auto* modules = new std::vector<std::unique_ptr<SharedLibrary>>;
    return *modules;
}

} // namespace

void* openVelmoModule(const char* file, const char* buildPath, const char* entry, std::string& error)
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString folder = QFileInfo(program).absolutePath();
    const QStringList candidates = {
        QDir::cleanPath(folder + QStringLiteral("/" VELMO_LIBDIR_FROM_BINDIR "/velmo/") + QString::fromUtf8(file)),
        QString::fromUtf8(buildPath),
    };
    QString path;
    for (const QString& candidate : candidates) {
        if (QFile::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        error = std::string(file) + " is missing (reinstall velmo)";
        return nullptr;
    }
    // Never closed: what the module made may outlive every user of this call. The handle is
    // kept where the run can still reach it, so that a leak check at exit finds every
    // allocation accounted for.
    SharedLibrary* library = nullptr;
    {
        const std::lock_guard lock(openedModulesMutex());
        library = openedModules()
                      .emplace_back(std::make_unique<SharedLibrary>(QFile::encodeName(path).constData(), "velmo"))
                      .get();
    }
    void* (*function)() = nullptr;
    library->resolve(function, entry);
    if (!library->isUsable() || !function) {
        error = library->error();
        return nullptr;
    }
    return reinterpret_cast<void*>(function);
}

} // namespace velmo
