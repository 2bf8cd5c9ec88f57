/*
 * Finds a small JSON object of named values and answers typed lookups in it. A file that cannot be
 * opened, is too large or does not hold a JSON object gives the same result as no file at all. A
 * lookup returns nothing both for a missing key and for a value of another type, so callers cannot
 * tell the two apart.
 */
#include "AppInfo.h"

#include "ServiceAddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace velmo {

namespace {

// The file is a handful of short values; anything bigger is not ours.
constexpr qint64 maximumFileSize = 1 << 20;

AppInfo readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return AppInfo();
    // Asking for one byte past the limit tells a file of exactly 1048576 bytes, which is accepted,
    // from a larger one without reading the rest of it.
    const QByteArray bytes = file.read(maximumFileSize + 1);
    if (bytes.size() > maximumFileSize)
        return AppInfo();
    return AppInfo::fromBytes(bytes);
}

} // namespace

AppInfo::AppInfo(Json values)
{
    if (values.is_object())
        m_values = std::move(values);
}

AppInfo AppInfo::fromBytes(const QByteArray& bytes)
{
    try {
        return AppInfo(json::parse(bytes));
    } catch (const JsonError&) {
        return AppInfo();
    }
}

QStringList AppInfo::installedPaths()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    // Installed: <prefix>/bin/velmo beside <prefix>/share/velmo/app-info.json. In the build
    // tree the file lies next to the program.
    return {
        QDir::cleanPath(programFolder + QStringLiteral("/" VELMO_DATADIR_FROM_BINDIR "/velmo/app-info.json")),
        programFolder + QStringLiteral("/app-info.json"),
    };
}

AppInfo AppInfo::load()
{
    const QString chosen = qEnvironmentVariable("VELMO_APP_INFO");
    // A path set in the environment is final: if that file is unusable, the installed paths are
    // not tried. An empty variable counts as unset.
    if (!chosen.isEmpty())
        return readFile(chosen);
    for (const QString& path : installedPaths()) {
        if (QFile::exists(path))
            return readFile(path);
    }
    return AppInfo();
}

const AppInfo& AppInfo::installed()
{
    // Loaded once, on the first call; later changes to the file or the environment are not seen.
    static const AppInfo info = load();
    return info;
}

std::optional<QString> AppInfo::string(std::string_view key) const
{
    const auto found = m_values.find(std::string(key));
    if (found == m_values.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

std::optional<bool> AppInfo::boolean(std::string_view key) const
{
    const auto found = m_values.find(std::string(key));
    if (found == m_values.end() || !found->is_boolean())
        return std::nullopt;
    return found->get<bool>();
}

std::optional<QUrl> AppInfo::address(std::string_view key) const
{
    const std::optional<QString> text = string(key);
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!isServiceAddress(url))
        return std::nullopt;
    return url;
}

} // namespace velmo
