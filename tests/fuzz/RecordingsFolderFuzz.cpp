// Starts the recordings library on a planted recordings folder whose "recordings.json" and a
// Studio save's "journal.json" are the input: the bytes up to the first NUL are the library,
// the rest the journal of take X. Beside them stand X's capture, take Y's share-ready MP4 and
// Studio project, a staged deletion and another take's Studio save that are links to a folder
// outside the data folder, and that folder's canary file.
//
// Whatever the two files say, the start never throws nor crashes, and nothing outside the data
// folder changes: no link is followed. Y's movie and project change only when the library
// lists Y (a confirmed upload of Y's own may remove them), never through X's journal.
#include "common/UuidText.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "recording/RecordingLibrary.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "PropertyBroken.h"

using namespace velmo;

namespace {

const QString x = QStringLiteral("6A1B2C3D-0000-4000-8000-00000000000A");
const QString y = QStringLiteral("6A1B2C3D-0000-4000-8000-00000000000B");
const QString other = QStringLiteral("6A1B2C3D-0000-4000-8000-00000000000C");

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fuzz::propertyBroken("the planted folder could not be written");
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QByteArray library = split < 0 ? input : input.left(split);
    const QByteArray journal = split < 0 ? QByteArray() : input.mid(split + 1);

    QTemporaryDir root;
    // A start may send a staged deletion to the Trash: this run's own.
    qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/xdg")).toUtf8());
    const QString folder = root.path() + QStringLiteral("/recordings");
    const QString outside = root.path() + QStringLiteral("/elsewhere");
    write(outside + QStringLiteral("/canary.mov"), "canary");
    write(outside + QStringLiteral("/journal.json"), journal);
    write(folder + QStringLiteral("/recordings.json"), library);
    write(folder + QStringLiteral("/.studio-commit-") + x + QStringLiteral("/journal.json"), journal);
    write(folder + QLatin1Char('/') + x + QStringLiteral(".capture.mov"), "X movie");
    write(folder + QLatin1Char('/') + y + QStringLiteral(".mp4"), "Y movie");
    write(folder + QLatin1Char('/') + y + QStringLiteral(".studio/project.json"), "Y project");
    for (const QString& name : {QStringLiteral(".studio-commit-") + other,
                                QStringLiteral("Velmo recording - ") + other + QLatin1Char('-') + x})
        if (::symlink(QFile::encodeName(outside).constData(),
                      QFile::encodeName(folder + QLatin1Char('/') + name).constData())
            != 0)
            fuzz::propertyBroken("the planted link could not be made");

    RecordingLibrary recordings(folder, FileSystem::real(), Clock::system());
    try {
        recordings.loadAtStart();
    } catch (...) {
        fuzz::propertyBroken("the start threw");
    }

    if (QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() != 2
        || read(outside + QStringLiteral("/canary.mov")) != "canary"
        || read(outside + QStringLiteral("/journal.json")) != journal)
        fuzz::propertyBroken("a file outside the data folder changed");
    if (!recordings.find(*parseUuid(y))
        && (read(folder + QLatin1Char('/') + y + QStringLiteral(".mp4")) != "Y movie"
            || read(folder + QLatin1Char('/') + y + QStringLiteral(".studio/project.json")) != "Y project"))
        fuzz::propertyBroken("an unlisted take's files changed");
    return 0;
}
