#include "VelmoModule.h"

#include "common/SharedLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace velmo {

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
    // Never closed: what the module made may outlive every user of this call.
    auto* library = new SharedLibrary(QFile::encodeName(path).constData(), "velmo");
    void* (*function)() = nullptr;
    library->resolve(function, entry);
    if (!library->isUsable() || !function) {
        error = library->error();
        return nullptr;
    }
    return reinterpret_cast<void*>(function);
}

} // namespace velmo
