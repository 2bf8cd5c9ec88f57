#include "RecordingLibrary.h"

#include "RecordingError.h"
#include "RecordingTake.h"

#include "common/Json.h"
#include "common/JsonParser.h"
#include "common/Sha256.h"
#include "common/UuidText.h"
#include "media/MediaJob.h"
#include "media/MovieFileInput.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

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

// The targets of Velmo's atomic writes, whose temporary files a killed write leaves: in the
// recordings folder, and in a take's Studio folder.
const QString libraryWrites = QStringLiteral("recordings\\.json|recordings-unreadable-[0-9A-F-]{36}\\.json|"
                                             "\\.Velmo recording - [0-9A-F-]{36}-[0-9A-F-]{36}\\.json");

// A stored length no take can have: a take stops at its longest, and a number past it (or no
// number at all) was not written by a take that ended.
bool absurdDuration(double seconds)
{
    return !std::isfinite(seconds) || seconds < 0 || seconds > RecordingTake::longestTake + 60;
}

// The title an entry set aside is named by, when it holds one that reads as a line.
QString titleOfRaw(const Json& raw)
{
    const Json* title = raw.is_object() ? json::find(raw, "title") : nullptr;
    if (!title || !title->is_string())
        return {};
    QString text = QString::fromStdString(title->get<std::string>()).simplified();
    if (text.size() > 80)
        text = text.left(79) + QChar(0x2026);
    return text;
}

QString quoted(const QString& title)
{
    return QChar(0x201C) + title + QChar(0x201D);
}
const QString studioWrites =
    QStringLiteral("project\\.json|draft\\.json|events\\.jsonl|cursor-[0-9a-f]{64}\\.png");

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

QString RecordingLibrary::setAsideMessage(const QString& title)
{
    return (title.isEmpty() ? QStringLiteral("A recording") : quoted(title))
           + QStringLiteral(" needs attention: Velmo couldn’t use its entry in the recording library, so it isn’t "
                            "listed. Its entry and files are kept.");
}

QString RecordingLibrary::linkedFilesMessage(const QString& title)
{
    return quoted(title)
           + QStringLiteral(" needs attention: one of its files was a link to something elsewhere. The link was set "
                            "aside and nothing it points to was opened.");
}

QString RecordingLibrary::unsafeFilesMessage(const QString& title)
{
    return (title.isEmpty() ? QStringLiteral("A recording") : quoted(title))
           + QStringLiteral(" needs attention: one of its files isn’t a file Velmo made (a link or a special file), "
                            "so Velmo didn’t open it. Its entry and files are kept.");
}

bool RecordingLibrary::isUnsafeFileSentence(const QString& sentence)
{
    return sentence == QString::fromUtf8(UnsafeFileError(QString()).what());
}

bool RecordingLibrary::isUnsafeFileFailure(const std::exception& failure)
{
    if (dynamic_cast<const UnsafeFileError*>(&failure) || dynamic_cast<const UnsafeMovieFile*>(&failure))
        return true;
    if (const auto* sentence = dynamic_cast<const RecordingError*>(&failure))
        return isUnsafeFileSentence(sentence->errorDescription());
    return false;
}

QString RecordingLibrary::setAsideUnsafeFiles(const QUuid& id, const QString& folder)
{
    const VelmoRecording* entry = find(id);
    const QString title = entry ? entry->title.simplified() : QString();
    const auto known = std::find_if(setAside.begin(), setAside.end(),
                                    [&](const SetAside& noted) { return noted.id == id; });
    if (known == setAside.end())
        setAside.push_back({title, folder, id});
    else
        *known = {title, folder, id};
    error = withFolder(unsafeFilesMessage(title), folder);
    return *error;
}

QString RecordingLibrary::trashRefusedMessage(const QString& title)
{
    return QStringLiteral("The Trash refused ") + quoted(title)
           + QStringLiteral(", so it was not deleted. Its files are kept on this computer.");
}

QString RecordingLibrary::trashSilentMessage()
{
    return QStringLiteral("The Trash didn’t answer, so a recording being deleted waits on this computer. Velmo tries "
                          "again at its next start.");
}

QString RecordingLibrary::withFolder(const QString& sentence, const QString& folder)
{
    return sentence + QLatin1Char('\n') + folder;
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
    return belongsTo(entry, signedInUser ? uuidText(*signedInUser) : QString());
}

bool RecordingLibrary::belongsTo(const VelmoRecording& entry, QStringView signedInUserText)
{
    return !entry.cloudAccountID
           || (!signedInUserText.isEmpty()
               && QStringView(*entry.cloudAccountID).compare(signedInUserText, Qt::CaseInsensitive) == 0);
}

bool RecordingLibrary::isMovieOf(const QUuid& id, const QString& name)
{
    const QString base = uuidText(id);
    return name.size() > base.size() && name.startsWith(base)
           && (QStringView(name).mid(base.size()) == captureSuffix || QStringView(name).mid(base.size()) == u".mp4");
}

RecordingLibrary::Place RecordingLibrary::examine(const QString& path, FileSystem::Kind wanted, QString& shown)
{
    shown = path;
    FileSystem::Entry entry;
    try {
        entry = m_files.entryAt(path);
    } catch (const std::exception&) {
        return Place::other;
    }
    if (entry.kind == FileSystem::Kind::missing)
        return Place::free;
    if (entry.kind == wanted)
        return Place::ours;
    if (entry.kind != FileSystem::Kind::link)
        return Place::other;
    // Renamed, never followed nor removed through: what it points to stays as it is, the
    // user finds the link beside the takes, and the name is free for Velmo's own again.
    QString name = path.startsWith(m_directory + QLatin1Char('/')) ? path.mid(m_directory.size() + 1)
                                                                    : QFileInfo(path).fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString aside = pathOf(name + QStringLiteral("-link-") + uuidText(QUuid::createUuid()));
    try {
        moveEntry(path, aside);
        shown = aside;
    } catch (const std::exception&) {}
    return Place::link;
}

void RecordingLibrary::block(const QUuid& id, const QString& sentence)
{
    studioRecoveryBlockedIDs.insert(id);
    error = sentence;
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
    m_files.removeTree(path);
}

void RecordingLibrary::persist()
{
    const QString path = pathOf(libraryName);
    const QString aside =
        pathOf(QStringLiteral("recordings-unreadable-") + uuidText(QUuid::createUuid()) + QStringLiteral(".json"));
    if (m_files.exists(path) && !m_files.isRegularFile(path)) {
        // Moved by its name, whole: what it is stays as it was, beside the library.
        moveEntry(path, aside);
        m_loadFailed = false;
    }
    // Like the workspace's state file: what could not be read is never replaced, and nothing
    // this run changes may drop the takes it holds.
    if (m_loadFailed)
        return;
    Json all = recordingsToJson(recordings);
    for (const Json& raw : m_unread)
        all.push_back(raw);
    m_files.writeAtomically(path, json::dump(all));
    m_files.makePrivateFile(path);
}

void RecordingLibrary::loadAtStart()
{
    // What an atomic write of an earlier run left; this run's own writes come later.
    const double runStart = m_clock.now().secondsSince1970();
    try {
        m_files.makePrivateDirectory(m_directory);
    } catch (const std::exception&) {
        error = unreadableMessage();
        return;
    }
    const QString path = pathOf(libraryName);
    if (m_files.exists(path)) {
        bool read = false;
        try {
            read = m_files.isRegularFile(path) && readEntries(m_files.readFile(path, libraryMaxBytes));
        } catch (const std::exception&) {}
        if (read) {
            m_loaded = true;
        } else {
            // A regular file is kept as it is (see persist); anything else is moved aside by
            // the first write.
            m_loadFailed = true;
            error = unreadableMessage();
            recordings.clear();
            m_unread.clear();
            setAside.clear();
        }
    }

    setAsideLinkedTakeFiles();
    const bool restored = restoreStagedLocalDeletes();
    reconcileStudioCommits();

    std::vector<QUuid> confirmed;
    for (const VelmoRecording& entry : recordings)
        if (entry.cloudPublicationConfirmed.value_or(false))
            confirmed.push_back(entry.id);
    for (const QUuid& id : confirmed) {
        const VelmoRecording* entry = find(id);
        if (entry && !isMovieOf(id, entry->filename)) {
            // Its clean-up would remove the movie and Studio folder of the take the name is of.
            block(id, studioRecoveryMessage(m_directory));
            continue;
        }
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
    QStringList keptEntries;
    const bool recovered = m_loaded && recoverKeptEntries(*names, keptEntries);
    removeWriteTemporaries(*names, runStart);
    removeReplacedCaptures(*names);
    const bool settled = settleUnfinishedTakes();
    const size_t before = recordings.size();
    adoptOrphanCaptures(*names);
    if (restored || recovered || settled || recordings.size() != before) {
        try {
            persist();
        } catch (const std::exception&) {
            error = unreadableMessage();
            return;
        }
    }
    // Only once the library holds what they kept.
    for (const QString& kept : keptEntries) {
        try {
            m_files.remove(kept);
        } catch (const std::exception&) {}
    }
    selectedID = recordings.empty() ? std::nullopt : std::optional<QUuid>(recordings.front().id);
}

namespace {

// Hands each value of the library's top-level list over as it is read, as a tree of its own:
// a library of years is never held as one tree beside the takes made of it.
class EntryEvents final : public json::JsonEvents {
public:
    explicit EntryEvents(std::function<void(Json&&)> each) : m_each(std::move(each)) {}
    bool isList() const { return m_list; }

    void beginObject() override { open([&] { m_tree.beginObject(); }); }
    void beginArray() override
    {
        if (!m_started) {
            m_started = true;
            m_list = true;
            return;
        }
        open([&] { m_tree.beginArray(); });
    }
    void endObject() override { close([&] { m_tree.endObject(); }); }
    void endArray() override
    {
        if (m_inValue)
            close([&] { m_tree.endArray(); });
    }
    void key(std::string&& name) override
    {
        if (m_inValue)
            m_tree.key(std::move(name));
    }
    void null() override { value([&] { m_tree.null(); }); }
    void boolean(bool v) override { value([&] { m_tree.boolean(v); }); }
    void integer(std::int64_t v) override { value([&] { m_tree.integer(v); }); }
    void unsignedInteger(std::uint64_t v) override { value([&] { m_tree.unsignedInteger(v); }); }
    void number(double v) override { value([&] { m_tree.number(v); }); }
    void utf8(std::string&& text) override { value([&] { m_tree.utf8(std::move(text)); }); }

private:
    template <class Event>
    void open(Event event)
    {
        if (!m_started) {
            // Anything but a list is no library; the rest of the value is passed over.
            m_started = true;
            return;
        }
        if (!m_list)
            return;
        m_inValue = true;
        event();
    }
    template <class Event>
    void close(Event event)
    {
        if (!m_list || !m_inValue)
            return;
        event();
        if (m_tree.depth() == 0) {
            m_inValue = false;
            m_each(m_tree.take());
        }
    }
    template <class Event>
    void value(Event event)
    {
        if (!m_started)
            m_started = true;
        if (!m_list)
            return;
        event();
        if (!m_inValue)
            m_each(m_tree.take());
    }

    std::function<void(Json&&)> m_each;
    json::JsonTreeEvents m_tree;
    bool m_started = false;
    bool m_list = false;
    bool m_inValue = false;
};

} // namespace

bool RecordingLibrary::readEntries(const QByteArray& bytes)
{
    // One pass over the file, entry by entry; nothing is kept until the whole file has read
    // as JSON, like a file that does not parse at all.
    std::vector<VelmoRecording> read;
    std::vector<Json> unusable;
    std::set<QUuid> listed;
    EntryEvents events([&](Json&& raw) {
        std::optional<VelmoRecording> entry;
        try {
            entry = recordingFromJson(raw);
        } catch (const std::exception&) {}
        // An entry is used only whole: a plain id, a file name that is a name, the one entry
        // of its id. Anything else would send Velmo's reads, moves and deletions elsewhere, or
        // to another take's files; it is set aside by itself, and every other take is listed.
        if (!entry || !VelmoRecording::safeFilename(entry->filename) || !listed.insert(entry->id).second) {
            unusable.push_back(std::move(raw));
            return;
        }
        read.push_back(std::move(*entry));
    });
    if (!json::parseEvents(QByteArrayView(bytes), events).isEmpty() || !events.isList())
        return false;
    recordings.insert(recordings.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    for (const Json& raw : unusable)
        setAsideEntry(raw);
    return true;
}

void RecordingLibrary::setAsideEntry(const Json& raw)
{
    const QString title = titleOfRaw(raw);
    if (raw.is_object()) {
        if (const Json* id = json::find(raw, "id"); id && id->is_string())
            if (const std::optional<QUuid> parsed = parseUuid(QString::fromStdString(id->get<std::string>())))
                m_unreadIDs.insert(*parsed);
        if (const Json* name = json::find(raw, "filename"); name && name->is_string())
            m_unreadNames.append(QString::fromStdString(name->get<std::string>()));
    }
    m_unread.push_back(raw);
    setAside.push_back({title, m_directory, std::nullopt});
    error = withFolder(setAsideMessage(title), m_directory);
}

void RecordingLibrary::adoptOrphanCaptures(const QStringList& names)
{
    // What the listed takes claim, gathered once: a library of years lists hundreds of
    // thousands of takes beside as many files.
    QSet<QUuid> claimedIDs;
    QSet<QString> claimedNames;
    std::optional<QSet<QString>> claimedStudios;
    claimedIDs.reserve(qsizetype(recordings.size()));
    claimedNames.reserve(qsizetype(recordings.size()));
    for (const VelmoRecording& entry : recordings) {
        claimedIDs.insert(entry.id);
        claimedNames.insert(entry.filename);
    }
    const auto claimed = [&](const QUuid& id, const QString& name) {
        if (claimedIDs.contains(id) || claimedNames.contains(name))
            return true;
        if (!claimedStudios) {
            claimedStudios.emplace();
            for (const VelmoRecording& entry : recordings)
                claimedStudios->insert(studioDirectory(pathOf(entry.filename)));
        }
        return claimedStudios->contains(studioDirectory(pathOf(name)));
    };
    for (const QString& name : names) {
        if (!name.endsWith(captureSuffix))
            continue;
        const std::optional<QUuid> id = uuidOf(QStringView(name).chopped(captureSuffix.size()));
        if (!id)
            continue;
        if (claimed(*id, name))
            continue;
        // An entry set aside still holds this take: its files wait for the user with it.
        if (m_unreadIDs.contains(*id) || m_unreadNames.contains(name))
            continue;
        qint64 size = 0;
        try {
            // A link under a capture's name is no take of ours, whatever it points to.
            if (!m_files.isRegularFile(pathOf(name)))
                continue;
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
        claimedIDs.insert(adopted.id);
        claimedNames.insert(adopted.filename);
        if (claimedStudios)
            claimedStudios->insert(studioDirectory(pathOf(adopted.filename)));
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
        // to the user, as it was. A length no take can have is the movie's to tell.
        const bool absurd = absurdDuration(entry->duration);
        if ((entry->duration > 0 && !absurd) || !m_files.isRegularFile(pathOf(entry->filename))) {
            ++entry;
            continue;
        }
        double duration = 0;
        const Playable playable = probe(entry->filename, duration);
        if (absurd) {
            // A take with a wrong length is still a take: it is never dropped for it.
            if (playable == Playable::yes) {
                entry->duration = duration;
                changed = true;
            }
            ++entry;
            continue;
        }
        switch (playable) {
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

void RecordingLibrary::setAsideLinkedTakeFiles()
{
    // One listing tells which names of the folder are links; only those are looked at again.
    // A folder that cannot be listed has every take's places looked at one by one.
    std::optional<QSet<QString>> links;
    try {
        const QStringList names = m_files.listLinks(m_directory);
        links = QSet<QString>(names.begin(), names.end());
    } catch (const std::exception&) {}
    const auto mayBeLink = [&](const QString& path) {
        return !links || (path.size() > m_directory.size() + 1 && path.startsWith(m_directory)
                                  && path.at(m_directory.size()) == QLatin1Char('/')
                                  && links->contains(path.mid(m_directory.size() + 1)));
    };
    if (links && links->isEmpty())
        return;
    for (const VelmoRecording& entry : recordings) {
        const QString movie = pathOf(entry.filename);
        for (const auto& [path, kind] : {std::pair{movie, FileSystem::Kind::file},
                                         std::pair{studioDirectory(movie), FileSystem::Kind::folder}}) {
            if (!mayBeLink(path))
                continue;
            QString shown;
            if (examine(path, kind, shown) == Place::link)
                block(entry.id, withFolder(linkedFilesMessage(entry.title), shown));
        }
    }
}

bool RecordingLibrary::restoreStagedLocalDeletes()
{
    const std::optional<QStringList> listed = listDirectory();
    if (!listed)
        return false;
    bool changed = false;
    for (const QString& name : *listed) {
        const std::optional<QUuid> id = stagedRecordingID(name);
        if (!id)
            continue;
        const QString staging = pathOf(name);
        QString shown;
        const Place place = examine(staging, FileSystem::Kind::folder, shown);
        if (place == Place::link)
            block(*id, deletionRecoveryMessage(shown));
        if (place != Place::ours)
            continue;
        const VelmoRecording* entry = find(*id);
        if (!entry) {
            // The deletion was saved: the user sent the take to the Trash, and only a library
            // read whole tells that it is no longer listed (an entry set aside may be it).
            if (m_loaded && !m_unreadIDs.contains(*id))
                changed = finishStagedDelete(*id, staging) || changed;
            continue;
        }
        // Not saved: the files go back where the entry finds them.
        const auto blockAt = [&](const QString& where) { block(*id, deletionRecoveryMessage(where)); };
        try {
            if (!isMovieOf(*id, entry->filename)) {
                blockAt(staging);
                continue;
            }
            const QStringList items = m_files.list(staging);
            const QString studio = QFileInfo(studioDirectory(pathOf(entry->filename))).fileName();
            bool fits = true;
            for (const QString& item : items) {
                const bool movie = item == entry->filename;
                const Place at = movie || item == studio
                                     ? examine(staging + QLatin1Char('/') + item,
                                               movie ? FileSystem::Kind::file : FileSystem::Kind::folder, shown)
                                     : Place::other;
                if (at != Place::ours || m_files.exists(pathOf(item))) {
                    blockAt(at == Place::link ? shown : staging);
                    fits = false;
                    break;
                }
            }
            if (!fits)
                continue;
            for (const QString& item : items)
                moveEntry(staging + QLatin1Char('/') + item, pathOf(item));
            removeTree(staging);
        } catch (const std::exception&) {
            blockAt(staging);
        }
    }
    return changed;
}

QString RecordingLibrary::keptEntryPath(const QString& staging)
{
    const QFileInfo info(staging);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".json");
}

std::optional<VelmoRecording> RecordingLibrary::keptEntry(const QString& staging, const QUuid& id)
{
    try {
        const QString path = keptEntryPath(staging);
        if (!m_files.isRegularFile(path))
            return std::nullopt;
        VelmoRecording entry = recordingFromJson(json::parse(m_files.readFile(path, libraryMaxBytes)));
        if (entry.id != id || !isMovieOf(id, entry.filename))
            return std::nullopt;
        return entry;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool RecordingLibrary::recoverKeptEntries(const QStringList& names, QStringList& settled)
{
    bool changed = false;
    for (const QString& name : names) {
        if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(QLatin1String(".json")))
            continue;
        const QString stagingName = name.mid(1, name.size() - 6);
        const std::optional<QUuid> id = stagedRecordingID(stagingName);
        if (!id || !stagingName.startsWith(stagingPrefix))
            continue;
        const QString staging = pathOf(stagingName);
        // Still staged: the deletion is not settled yet (blocked, or the Trash gave no answer).
        if (m_files.exists(staging))
            continue;
        if (!find(*id) && !m_unreadIDs.contains(*id)) {
            const std::optional<VelmoRecording> kept = keptEntry(staging, *id);
            if (kept && m_files.isRegularFile(pathOf(kept->filename))) {
                // The Trash refused the take and its files came back, but the kill came before
                // the library was written: it is listed as it was.
                recordings.insert(recordings.begin(), *kept);
                error = withFolder(trashRefusedMessage(kept->title), m_directory);
                changed = true;
            }
        }
        settled.append(pathOf(name));
    }
    return changed;
}

bool RecordingLibrary::finishStagedDelete(const QUuid& id, const QString& staging)
{
    const std::optional<VelmoRecording> kept = keptEntry(staging, id);
    const QString studio = uuidText(id) + QStringLiteral(".studio");
    // A restore that a kill cut short left part of the take back in the folder: it goes on
    // rather than sending the rest to the Trash without it.
    bool resumed = false;
    try {
        resumed = kept && (m_files.exists(pathOf(kept->filename)) || m_files.exists(pathOf(studio)));
    } catch (const std::exception&) {}
    if (!resumed) {
        try {
            m_files.moveToTrash(staging);
            return false;
        } catch (const TrashError& failure) {
            if (!failure.answered()) {
                // The move may still happen: nothing is taken back from under it.
                block(id, withFolder(trashSilentMessage(), staging));
                return false;
            }
        } catch (const std::exception&) {}
    }
    // The Trash refuses it: the take comes back to the list, as a deletion that fails while it
    // runs leaves it, so it is never kept where the user cannot see it.
    QString movie;
    bool movedMovie = false;
    try {
        const QStringList items = m_files.list(staging);
        if (items.isEmpty() && !kept) {
            // Made just before the kill, holding nothing of the take.
            removeTree(staging);
            return false;
        }
        for (const QString& item : items) {
            const bool isMovie = isMovieOf(id, item);
            QString shown;
            const Place at = (isMovie && movie.isEmpty()) || item == studio
                                 ? examine(staging + QLatin1Char('/') + item,
                                           isMovie ? FileSystem::Kind::file : FileSystem::Kind::folder, shown)
                                 : Place::other;
            if (at != Place::ours || m_files.exists(pathOf(item))) {
                block(id, deletionRecoveryMessage(at == Place::link ? shown : staging));
                return false;
            }
            if (isMovie)
                movie = item;
        }
        if (!movie.isEmpty()) {
            moveEntry(staging + QLatin1Char('/') + movie, pathOf(movie));
            movedMovie = true;
        }
        if (items.contains(studio))
            moveEntry(staging + QLatin1Char('/') + studio, pathOf(studio));
        removeTree(staging);
    } catch (const std::exception&) {
        block(id, deletionRecoveryMessage(staging));
        if (!movedMovie && !(kept && resumed))
            return false;
    }
    if (kept) {
        // The entry the user had, whole: its title, date, share fields and account.
        recordings.insert(recordings.begin(), *kept);
        error = withFolder(trashRefusedMessage(kept->title), m_directory);
        return true;
    }
    // A deletion of an earlier version, which kept no entry beside it.
    VelmoRecording back;
    back.id = id;
    back.title = QStringLiteral("Recovered recording");
    back.createdAt = m_clock.now();
    back.filename = movie.isEmpty() ? uuidText(id) + captureSuffix : movie;
    double duration = 0;
    if (!movie.isEmpty() && probe(movie, duration) == Playable::yes)
        back.duration = duration;
    back.isRecoverable = true;
    recordings.insert(recordings.begin(), std::move(back));
    return true;
}

void RecordingLibrary::removeWriteTemporaries(const QStringList& names, double runStart)
{
    const auto removeLeftover = [&](const QString& folder, const QString& name, const QString& targets) {
        if (!FileSystem::isTemporaryFileName(name, targets))
            return;
        const QString path = folder + QLatin1Char('/') + name;
        try {
            const FileSystem::Entry entry = m_files.entryAt(path);
            if (entry.kind == FileSystem::Kind::file && entry.modified < runStart)
                m_files.remove(path);
        } catch (const std::exception&) {
            // Left for the next start; it stands in nobody's way.
        }
    };
    for (const QString& name : names) {
        removeLeftover(m_directory, name, libraryWrites);
        if (!name.endsWith(QLatin1String(".studio")) || !uuidOf(QStringView(name).chopped(7)))
            continue;
        const QString studio = pathOf(name);
        try {
            if (m_files.entryAt(studio).kind != FileSystem::Kind::folder)
                continue;
            for (const QString& inner : m_files.list(studio))
                removeLeftover(studio, inner, studioWrites);
        } catch (const std::exception&) {}
    }
}

void RecordingLibrary::removeReplacedCaptures(const QStringList& names)
{
    // Only a take with both movies in the folder has a capture to remove: the listing tells
    // which, without looking at every take's files.
    const QSet<QString> listed(names.begin(), names.end());
    for (const VelmoRecording& entry : recordings) {
        const QString base = uuidText(entry.id);
        const QString prepared = base + QStringLiteral(".mp4");
        // A save still to settle may need the capture back.
        if (entry.filename != prepared || !listed.contains(prepared) || !listed.contains(base + captureSuffix)
            || studioRecoveryBlockedIDs.contains(entry.id) || m_files.exists(pathOf(commitPrefix + base)))
            continue;
        const QString capture = pathOf(base + captureSuffix);
        try {
            if (m_files.entryAt(pathOf(entry.filename)).kind == FileSystem::Kind::file
                && m_files.entryAt(capture).kind == FileSystem::Kind::file)
                m_files.remove(capture);
        } catch (const std::exception&) {}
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
        // Every place the save's files stand is looked at before anything is read or moved.
        const auto placesFit = [&](std::initializer_list<std::pair<QString, FileSystem::Kind>> places) {
            for (const auto& [path, kind] : places) {
                QString shown;
                const Place at = examine(path, kind, shown);
                if (at == Place::link || at == Place::other) {
                    block(*id, studioRecoveryMessage(at == Place::link ? shown : folder));
                    return false;
                }
            }
            return true;
        };
        if (!placesFit({{folder, FileSystem::Kind::folder}}) || !m_files.exists(folder))
            continue;
        try {
            const QString journalPath = folder + QStringLiteral("/journal.json");
            if (!placesFit({{journalPath, FileSystem::Kind::file},
                            {folder + QStringLiteral("/previous-video.mp4"), FileSystem::Kind::file},
                            {folder + QStringLiteral("/previous-project.json"), FileSystem::Kind::file}}))
                continue;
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
            // The save of one take names only that take's files: the movie it replaced, the
            // share-ready MP4 it made, and their Studio folder.
            if (before.id != *id || after.id != *id || !isMovieOf(*id, before.filename)
                || after.filename != uuidText(*id) + QStringLiteral(".mp4"))
                throw RecordingError(studioRecoveryMessage(folder));
            if (!placesFit({{pathOf(before.filename), FileSystem::Kind::file},
                            {pathOf(after.filename), FileSystem::Kind::file},
                            {studioDirectory(pathOf(before.filename)), FileSystem::Kind::folder}}))
                continue;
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
    // An entry naming another take's movie would send that take's files to the Trash.
    if (!isMovieOf(id, entry->filename))
        throw RecordingError(trashMessage());
    QStringList items;
    for (const QString& path : {pathOf(entry->filename), studioDirectory(pathOf(entry->filename))})
        if (m_files.exists(path))
            items.append(QFileInfo(path).fileName());
    // The name the start-up restore recognises: the take's id, then the deletion's own.
    const QString staging = pathOf(stagingPrefix + uuidText(id) + QLatin1Char('-') + uuidText(QUuid::createUuid()));
    const QString title = entry->title;
    const std::vector<VelmoRecording> previous = recordings;
    QStringList moved;
    bool stagingMade = false;
    std::optional<QString> trashSentence;
    const QString kept = keptEntryPath(staging);
    if (!items.isEmpty()) {
        // Kept before anything moves: a start that finds the Trash refusing the folder puts the
        // take back as the user had it.
        m_files.writeAtomically(kept, json::dump(recordingToJson(*entry)));
        m_files.makePrivateFile(kept);
    }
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
        if (!items.isEmpty()) {
            try {
                m_files.moveToTrash(staging);
            } catch (const TrashError& failure) {
                trashSentence = failure.answered() ? trashRefusedMessage(title) : trashSilentMessage();
                throw;
            } catch (const FileError&) {
                trashSentence = trashRefusedMessage(title);
                throw;
            }
        }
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
        if (!m_files.exists(staging)) {
            try {
                m_files.remove(kept);
            } catch (const std::exception&) {}
        }
        if (trashSentence)
            throw RecordingError(withFolder(*trashSentence, m_directory));
        throw;
    }
    try {
        m_files.remove(kept);
    } catch (const std::exception&) {}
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
    // An entry naming another take's movie would take that take's files with it.
    if (!isMovieOf(id, entry->filename))
        throw RecordingError(studioRecoveryMessage(m_directory));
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
