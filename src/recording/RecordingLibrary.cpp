#include "RecordingLibrary.h"

#include "RecordingError.h"

#include "common/Json.h"
#include "common/Sha256.h"
#include "common/UuidText.h"
#include "media/MediaJob.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace velmo {

namespace {

const QString libraryName = QStringLiteral("recordings.json");
const QString captureSuffix = QStringLiteral(".capture.mov");
const QString stagingPrefix = QStringLiteral("Velmo recording - ");
const QString trashPrefix = QStringLiteral(".trash-");
const QString commitPrefix = QStringLiteral(".studio-commit-");
const QString exportPrefix = QStringLiteral(".studio-export-");
// A library of many thousand takes stays far below this; a bigger file is not ours.
constexpr qint64 libraryMaxBytes = 256LL << 20;
// Captures this small hold no picture: they are what a take that failed at once leaves.
constexpr qint64 adoptableMinBytes = 1025;

std::optional<QUuid> uuidOf(QStringView text)
{
    return parseUuid(text.toString());
}

// "." + UUID + "." + ("prepared-" | "studio-render-") + UUID + "." + "mp4": what an MP4
// preparation or a Studio render writes while it runs.
bool isStaleMovieTemporary(const QString& name)
{
    const QStringList pieces = name.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (pieces.size() != 4 || !pieces[0].isEmpty() || !uuidOf(pieces[1]) || pieces[3] != QLatin1String("mp4"))
        return false;
    for (const QLatin1String prefix : {QLatin1String("prepared-"), QLatin1String("studio-render-")})
        if (pieces[2].startsWith(prefix) && uuidOf(QStringView(pieces[2]).mid(prefix.size())))
            return true;
    return false;
}

// ".cloud-preview-" or ".cloud-thumbnail-" + UUID + ".mp4": a cloud recording fetched for the
// preview, or the start of one fetched for its card's picture.
bool isStalePreview(const QString& name)
{
    for (const QLatin1String prefix : {QLatin1String(".cloud-preview-"), QLatin1String(".cloud-thumbnail-")})
        if (name.startsWith(prefix) && name.endsWith(QLatin1String(".mp4"))
            && uuidOf(QStringView(name).mid(prefix.size(), name.size() - prefix.size() - 4)))
            return true;
    return false;
}

bool isStaleTemporary(const QString& name)
{
    return (name.startsWith(exportPrefix) && uuidOf(QStringView(name).mid(exportPrefix.size())))
           || isStaleMovieTemporary(name) || isStalePreview(name);
}

// The part of a staged deletion's name after its prefix: the recording's id, one character,
// the deletion's id.
std::optional<QUuid> stagedRecordingID(const QString& name)
{
    QStringView rest;
    if (name.startsWith(stagingPrefix))
        rest = QStringView(name).mid(stagingPrefix.size());
    else if (name.startsWith(trashPrefix))
        rest = QStringView(name).mid(trashPrefix.size());
    else
        return std::nullopt;
    if (rest.size() != 73 || !uuidOf(rest.right(36)))
        return std::nullopt;
    return uuidOf(rest.left(36));
}

} // namespace

QString RecordingLibrary::unreadableMessage()
{
    return QStringLiteral("Couldn’t read the recording library. Existing files are still on this computer.");
}

QString RecordingLibrary::cleanupMessage()
{
    return QStringLiteral("A recording is uploaded, but its temporary files need cleanup. Choose Retry cleanup.");
}

QString RecordingLibrary::deletionRecoveryMessage(const QString& folder)
{
    return QStringLiteral("An interrupted local deletion needs recovery. The original files are kept in ") + folder;
}

QString RecordingLibrary::studioRecoveryMessage(const QString& folder)
{
    return QStringLiteral("A Studio save needs recovery before it can be shared. Its original files are kept in ")
           + folder;
}

QString RecordingLibrary::trashMessage()
{
    return QStringLiteral("Couldn’t move this recording and its Studio project to Trash. Your local copy is kept.");
}

QString RecordingLibrary::notConfirmedMessage()
{
    return QStringLiteral("Cloud publication has not been confirmed.");
}

RecordingLibrary::RecordingLibrary(QString directory, FileSystem& files, const Clock& clock)
    : m_directory(std::move(directory))
    , m_files(files)
    , m_clock(clock)
{}

QString RecordingLibrary::pathOf(const QString& name) const
{
    return m_directory + QLatin1Char('/') + name;
}

QString RecordingLibrary::studioDirectory(const QString& capturePath)
{
    const QFileInfo info(capturePath);
    QString base = info.fileName();
    // Only the last extension goes ("a.b.mov" keeps "a.b"); a name that starts with its only
    // dot has none.
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        base.truncate(dot);
    if (base.endsWith(QLatin1String(".capture")))
        base.chop(8);
    return info.path() + QLatin1Char('/') + base + QStringLiteral(".studio");
}

QString RecordingLibrary::preparedFile(const QString& capturePath) const
{
    QString base = QFileInfo(studioDirectory(capturePath)).fileName();
    base.chop(7);
    return pathOf(base + QStringLiteral(".mp4"));
}

const VelmoRecording* RecordingLibrary::find(const QUuid& id) const
{
    for (const VelmoRecording& entry : recordings)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

bool RecordingLibrary::belongsTo(const VelmoRecording& entry, const std::optional<QUuid>& signedInUser)
{
    return !entry.cloudAccountID
           || (signedInUser && entry.cloudAccountID->compare(uuidText(*signedInUser), Qt::CaseInsensitive) == 0);
}

std::optional<QStringList> RecordingLibrary::listDirectory() const
{
    try {
        return m_files.list(m_directory);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void RecordingLibrary::moveEntry(const QString& from, const QString& to)
{
    m_files.move(from, to);
}

void RecordingLibrary::removeTree(const QString& path)
{
    std::error_code failure;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), failure);
    if (failure)
        throw FileError(QStringLiteral("Couldn’t remove %1: %2").arg(path, QString::fromStdString(failure.message())));
}

void RecordingLibrary::persist()
{
    const QString path = pathOf(libraryName);
    const QString aside =
        pathOf(QStringLiteral("recordings-unreadable-") + uuidText(QUuid::createUuid()) + QStringLiteral(".json"));
    if (m_files.exists(path) && !m_files.isRegularFile(path)) {
        moveEntry(path, aside);
        m_unreadableKept = true;
    } else if (m_loadFailed && !m_unreadableKept && m_files.exists(path)) {
        m_files.copyToNewFile(path, aside);
        m_unreadableKept = true;
    }
    m_files.writeAtomically(path, json::dump(recordingsToJson(recordings)));
    m_files.makePrivateFile(path);
}

void RecordingLibrary::loadAtStart()
{
    try {
        m_files.makePrivateDirectory(m_directory);
    } catch (const std::exception&) {
        error = unreadableMessage();
        return;
    }
    const QString path = pathOf(libraryName);
    if (m_files.exists(path)) {
        try {
            std::vector<VelmoRecording> read = recordingsFromJson(json::parse(m_files.readFile(path, libraryMaxBytes)));
            std::erase_if(read,
                          [](const VelmoRecording& entry) { return !VelmoRecording::safeFilename(entry.filename); });
            recordings = std::move(read);
        } catch (const std::exception&) {
            m_loadFailed = true;
            error = unreadableMessage();
            recordings.clear();
        }
    }

    restoreStagedLocalDeletes();
    reconcileStudioCommits();

    std::vector<QUuid> confirmed;
    for (const VelmoRecording& entry : recordings)
        if (entry.cloudPublicationConfirmed.value_or(false))
            confirmed.push_back(entry.id);
    for (const QUuid& id : confirmed) {
        try {
            removePublishedTemporaryFiles(id);
        } catch (const std::exception&) {
            error = cleanupMessage();
        }
    }

    const std::optional<QStringList> names = listDirectory();
    if (!names) {
        error = unreadableMessage();
        return;
    }
    const bool settled = settleUnfinishedTakes();
    const size_t before = recordings.size();
    adoptOrphanCaptures(*names);
    if (settled || recordings.size() != before) {
        try {
            persist();
        } catch (const std::exception&) {
            error = unreadableMessage();
            return;
        }
    }
    selectedID = recordings.empty() ? std::nullopt : std::optional<QUuid>(recordings.front().id);
}

bool RecordingLibrary::claims(const VelmoRecording& entry, const QUuid& id, const QString& name) const
{
    return entry.id == id || entry.filename == name
           || studioDirectory(pathOf(entry.filename)) == studioDirectory(pathOf(name));
}

void RecordingLibrary::adoptOrphanCaptures(const QStringList& names)
{
    for (const QString& name : names) {
        if (!name.endsWith(captureSuffix))
            continue;
        const std::optional<QUuid> id = uuidOf(QStringView(name).chopped(captureSuffix.size()));
        if (!id)
            continue;
        if (std::any_of(recordings.begin(), recordings.end(),
                        [&](const VelmoRecording& entry) { return claims(entry, *id, name); }))
            continue;
        qint64 size = 0;
        try {
            size = m_files.regularFileSize(pathOf(name));
        } catch (const std::exception&) {
            continue;
        }
        if (size < adoptableMinBytes)
            continue;
        double duration = 0;
        if (probe(name, duration) == Playable::no)
            continue; // kept as it is, but no take a player cannot open
        VelmoRecording adopted;
        adopted.id = *id;
        adopted.title = QStringLiteral("Recovered recording");
        adopted.createdAt = m_clock.now();
        adopted.duration = duration;
        adopted.filename = name;
        adopted.isRecoverable = true;
        recordings.insert(recordings.begin(), std::move(adopted));
    }
}

RecordingLibrary::Playable RecordingLibrary::probe(const QString& name, double& duration) const
{
    if (!probeMovie)
        return Playable::unknown;
    try {
        const std::optional<double> seconds = probeMovie(pathOf(name));
        if (!seconds)
            return Playable::no;
        if (!std::isfinite(*seconds) || *seconds < 0)
            return Playable::unknown;
        duration = *seconds;
        return Playable::yes;
    } catch (const std::exception&) {
        return Playable::unknown;
    }
}

bool RecordingLibrary::settleUnfinishedTakes()
{
    bool changed = false;
    for (auto entry = recordings.begin(); entry != recordings.end();) {
        // Only a take that never finished is still at 0; a capture that is not there is left
        // to the user, as it was.
        if (entry->duration > 0 || !m_files.isRegularFile(pathOf(entry->filename))) {
            ++entry;
            continue;
        }
        double duration = 0;
        switch (probe(entry->filename, duration)) {
        case Playable::yes:
            entry->duration = duration;
            changed = true;
            ++entry;
            break;
        case Playable::no:
            entry = recordings.erase(entry);
            changed = true;
            break;
        case Playable::unknown: ++entry; break;
        }
    }
    return changed;
}

void RecordingLibrary::restoreStagedLocalDeletes()
{
    const std::optional<QStringList> listed = listDirectory();
    if (!listed)
        return;
    const QStringList& names = *listed;
    for (const QString& name : names) {
        const std::optional<QUuid> id = stagedRecordingID(name);
        if (!id)
            continue;
        const VelmoRecording* entry = find(*id);
        // Not in the library: the deletion was saved, and its folder is left as it is.
        if (!entry)
            continue;
        const QString staging = pathOf(name);
        const auto block = [&] {
            studioRecoveryBlockedIDs.insert(*id);
            error = deletionRecoveryMessage(staging);
        };
        try {
            const QStringList items = m_files.list(staging);
            const QString studio = QFileInfo(studioDirectory(pathOf(entry->filename))).fileName();
            if (std::any_of(items.begin(), items.end(),
                            [&](const QString& item) { return item != entry->filename && item != studio; })) {
                block();
                continue;
            }
            bool blocked = false;
            for (const QString& item : items) {
                if (m_files.exists(pathOf(item))) {
                    blocked = true;
                    break;
                }
                moveEntry(staging + QLatin1Char('/') + item, pathOf(item));
            }
            if (blocked) {
                block();
                continue;
            }
            removeTree(staging);
        } catch (const std::exception&) {
            block();
        }
    }
}

void RecordingLibrary::reconcileStudioCommits()
{
    const std::optional<QStringList> listed = listDirectory();
    if (!listed)
        return;
    const QStringList& names = *listed;
    for (const QString& name : names) {
        if (!name.startsWith(commitPrefix))
            continue;
        const std::optional<QUuid> id = uuidOf(QStringView(name).mid(commitPrefix.size()));
        if (!id)
            continue;
        const QString folder = pathOf(name);
        try {
            const QString journalPath = folder + QStringLiteral("/journal.json");
            if (!m_files.exists(journalPath) && !m_files.exists(folder + QStringLiteral("/previous-video.mp4"))) {
                // The save never reached its first step.
                removeTree(folder);
                continue;
            }
            const Json journal = json::parse(m_files.readFile(journalPath, libraryMaxBytes));
            const VelmoRecording before = recordingFromJson(json::require(journal, "before"));
            const VelmoRecording after = recordingFromJson(json::require(journal, "after"));
            const bool hadDestination = json::toBool(json::require(journal, "hadDestination"));
            const QString baselineDigest = json::toString(json::require(journal, "baselineDigest"));
            if (before.id != *id || after.id != *id || !VelmoRecording::safeFilename(before.filename)
                || !VelmoRecording::safeFilename(after.filename) || !after.filename.endsWith(QLatin1String(".mp4")))
                throw RecordingError(studioRecoveryMessage(folder));
            const VelmoRecording* current = find(*id);
            const bool committed = current && current->uploadVersionID != before.uploadVersionID;
            if (!committed || !m_files.exists(pathOf(after.filename))) {
                rollbackStudioCommit(before, after, hadDestination, folder);
                continue;
            }
            if (before.filename != after.filename) {
                try {
                    m_files.remove(pathOf(before.filename));
                } catch (const std::exception&) {}
            }
            // The draft the save consumed, only when it is still that one.
            removeCommittedDraft(before, baselineDigest);
            removeTree(folder);
        } catch (const std::exception&) {
            studioRecoveryBlockedIDs.insert(*id);
            error = studioRecoveryMessage(folder);
        }
    }
    for (const QString& name : names) {
        if (!isStaleTemporary(name))
            continue;
        try {
            removeTree(pathOf(name));
        } catch (const std::exception&) {}
    }
}

void RecordingLibrary::rollbackStudioCommit(const VelmoRecording& before, const VelmoRecording& after,
                                            bool hadDestination, const QString& folder)
{
    const QString destination = pathOf(after.filename);
    const QString previousVideo = folder + QStringLiteral("/previous-video.mp4");
    if (m_files.exists(previousVideo)) {
        if (m_files.exists(destination))
            removeTree(destination);
        moveEntry(previousVideo, destination);
    } else if (!hadDestination && m_files.exists(destination)) {
        removeTree(destination);
    }
    const QString previousProject = folder + QStringLiteral("/previous-project.json");
    if (m_files.exists(previousProject)) {
        const QString studio = studioDirectory(pathOf(before.filename));
        m_files.makePrivateDirectory(studio);
        m_files.writeAtomically(studio + QStringLiteral("/project.json"),
                                m_files.readFile(previousProject, libraryMaxBytes));
    }
    const auto at = std::find_if(recordings.begin(), recordings.end(),
                                 [&](const VelmoRecording& entry) { return entry.id == before.id; });
    if (at != recordings.end())
        *at = before;
    else
        recordings.insert(recordings.begin(), before);
    persist();
    removeTree(folder);
    studioRecoveryBlockedIDs.erase(before.id);
}

QString RecordingLibrary::commitPendingMessage()
{
    return QStringLiteral("Reopen Velmo to finish recovering the previous save.");
}

QString RecordingLibrary::rollbackFailedMessage()
{
    return QStringLiteral("The previous video is kept in the recovery folder. Reopen Velmo to recover this save.");
}

void RecordingLibrary::removeCommittedDraft(const VelmoRecording& entry, const QString& baselineDigest)
{
    const QString draft = studioDirectory(pathOf(entry.filename)) + QStringLiteral("/draft.json");
    try {
        if (!m_files.exists(draft))
            return;
        const Json state = json::parse(m_files.readFile(draft, libraryMaxBytes));
        if (json::toUuid(json::require(state, "recordingID")) == entry.id
            && json::toString(json::require(state, "baselineDigest")) == baselineDigest)
            m_files.remove(draft);
    } catch (const std::exception&) {}
}

void RecordingLibrary::commitStudioRender(const QUuid& id, const QString& staging, double duration,
                                          const std::function<void()>& saveProject)
{
    const auto step = [this](int done) {
        if (afterCommitStep)
            afterCommitStep(done);
    };
    const VelmoRecording* found = find(id);
    if (!found)
        throw MediaJob::Cancelled();
    const VelmoRecording before = *found;
    const QString capture = pathOf(before.filename);
    const QString destination = preparedFile(capture);
    const QString folder = pathOf(commitPrefix + uuidText(id));
    if (m_files.exists(folder))
        throw RecordingError(commitPendingMessage());
    const QByteArray previousProject =
        m_files.readFile(studioDirectory(capture) + QStringLiteral("/project.json"), libraryMaxBytes);

    VelmoRecording after = before;
    after.filename = QFileInfo(destination).fileName();
    after.duration = duration;
    after.isRecoverable = false;
    // A new version: whether the library reached this save shows in the entry itself.
    after.uploadVersionID = QUuid::createUuid();
    const bool hadDestination = m_files.exists(destination);
    Json journal = Json::object();
    journal["before"] = recordingToJson(before);
    journal["after"] = recordingToJson(after);
    journal["hadDestination"] = hadDestination;
    journal["baselineDigest"] = json::fromString(sha256Hex(previousProject));

    m_files.makePrivateDirectory(folder);
    step(5);
    try {
        for (const auto& [name, bytes] : {std::pair{QStringLiteral("/previous-project.json"), previousProject},
                                          std::pair{QStringLiteral("/journal.json"), json::dump(journal)}}) {
            m_files.writeAtomically(folder + name, bytes);
            m_files.makePrivateFile(folder + name);
        }
    } catch (...) {
        try {
            removeTree(folder);
        } catch (const std::exception&) {}
        throw;
    }
    step(6);
    try {
        if (hadDestination) {
            moveEntry(destination, folder + QStringLiteral("/previous-video.mp4"));
            step(8);
        }
        moveEntry(staging, destination);
        step(9);
        saveProject();
        step(10);
        const auto at = std::find_if(recordings.begin(), recordings.end(),
                                     [&](const VelmoRecording& entry) { return entry.id == id; });
        if (at != recordings.end())
            *at = after;
        else
            recordings.insert(recordings.begin(), after);
        persist();
        step(11);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        try {
            rollbackStudioCommit(before, after, hadDestination, folder);
        } catch (...) {
            studioRecoveryBlockedIDs.insert(id);
            error = rollbackFailedMessage();
        }
        std::rethrow_exception(failure);
    }
    if (capture != destination) {
        try {
            m_files.remove(capture);
        } catch (const std::exception&) {}
    }
    removeCommittedDraft(before, sha256Hex(previousProject));
    try {
        removeTree(folder);
    } catch (const std::exception&) {}
    step(13);
}

void RecordingLibrary::trash(const QUuid& id)
{
    const VelmoRecording* entry = find(id);
    if (!entry)
        return;
    QStringList items;
    for (const QString& path : {pathOf(entry->filename), studioDirectory(pathOf(entry->filename))})
        if (m_files.exists(path))
            items.append(QFileInfo(path).fileName());
    // The name the start-up restore recognises: the take's id, then the deletion's own.
    const QString staging = pathOf(stagingPrefix + uuidText(id) + QLatin1Char('-') + uuidText(QUuid::createUuid()));
    const std::vector<VelmoRecording> previous = recordings;
    QStringList moved;
    bool stagingMade = false;
    try {
        if (!items.isEmpty()) {
            // A fresh name: nothing stands there, so nothing of another is made private.
            stagingMade = true;
            m_files.makePrivateDirectory(staging);
            for (const QString& item : items) {
                moveEntry(pathOf(item), staging + QLatin1Char('/') + item);
                moved.append(item);
            }
        }
        std::erase_if(recordings, [&](const VelmoRecording& candidate) { return candidate.id == id; });
        persist();
        if (!items.isEmpty())
            m_files.moveToTrash(staging);
    } catch (...) {
        for (auto item = moved.crbegin(); item != moved.crend(); ++item) {
            const QString from = staging + QLatin1Char('/') + *item;
            try {
                if (m_files.exists(from))
                    moveEntry(from, pathOf(*item));
            } catch (const std::exception&) {}
        }
        recordings = previous;
        try {
            persist();
        } catch (const std::exception&) {}
        if (stagingMade)
            ::rmdir(QFile::encodeName(staging).constData()); // only when empty
        throw;
    }
    if (filesRemoved)
        filesRemoved(id);
    selectedID = recordings.empty() ? std::nullopt : std::optional<QUuid>(recordings.front().id);
}

void RecordingLibrary::removePublishedTemporaryFiles(const QUuid& id)
{
    const VelmoRecording* entry = find(id);
    if (!entry || !entry->cloudPublicationConfirmed.value_or(false) || !entry->sharedRecordingID
        || entry->sharedRecordingID != entry->uploadVersionID || !entry->localShareURL)
        throw RecordingError(notConfirmedMessage());
    if (willRemoveFiles)
        willRemoveFiles(id);
    const QString capture = pathOf(entry->filename);
    const QString studio = studioDirectory(capture);
    QString base = QFileInfo(studio).fileName();
    base.chop(7);
    for (const QString& path : {capture, studio, pathOf(base + captureSuffix), pathOf(base + QStringLiteral(".mp4")),
                                pathOf(commitPrefix + uuidText(id))})
        if (m_files.exists(path))
            removeTree(path);

    const std::vector<VelmoRecording> previous = recordings;
    std::erase_if(recordings, [&](const VelmoRecording& candidate) { return candidate.id == id; });
    try {
        persist();
    } catch (...) {
        recordings = previous;
        throw;
    }
    if (filesRemoved)
        filesRemoved(id);
    if (selectedID == id) {
        selectedID.reset();
        for (const VelmoRecording& candidate : recordings)
            if (!isPending || isPending(candidate)) {
                selectedID = candidate.id;
                break;
            }
    }
}

} // namespace velmo
