// Checking, reading and writing a Studio project folder.
#include "RecordingStudioProject.h"
#include "StudioProjectMessage.h"

#include "platform/FileSystem.h"
#include "recording/RecordingError.h"
#include "recording/VelmoRecording.h"

#include <QDir>

#include <cmath>

namespace velmo {

// The switch has no default, so a compiler can warn when a new enumerator lacks a sentence. A
// value outside the enumeration falls through to the empty string at the end.
QString studioProjectSentence(StudioProjectMessage message)
{
    switch (message) {
    case StudioProjectMessage::invalidSettings:
        return QStringLiteral("This Studio project has invalid or unsupported settings.");
    case StudioProjectMessage::tooManyCursorImages: return QStringLiteral("This project has too many cursor images.");
    case StudioProjectMessage::invalidCursorImage:
        return QStringLiteral("This project contains an invalid cursor image.");
    case StudioProjectMessage::missingCursorImage:
        return QStringLiteral("This project references a missing cursor image.");
    case StudioProjectMessage::invalidInteraction:
        return QStringLiteral("This Studio project contains an invalid interaction.");
    case StudioProjectMessage::invalidTextSelection:
        return QStringLiteral("This Studio project contains an invalid text selection.");
    case StudioProjectMessage::invalidZoom: return QStringLiteral("A Studio zoom has invalid timing or position.");
    case StudioProjectMessage::invalidHighlight:
        return QStringLiteral("A Studio highlight has invalid timing or bounds.");
    case StudioProjectMessage::invalidHighlightContrast:
        return QStringLiteral("A Studio highlight has invalid contrast information.");
    case StudioProjectMessage::projectTooLarge: return QStringLiteral("This Studio project is too large to open.");
    case StudioProjectMessage::journalTooLarge:
        return QStringLiteral("This recording's interaction log is too large to open.");
    }
    return {};
}

// Leaves by exception on every call. readLimited depends on that: its catch block calls this and
// has no return of its own.
void throwStudioProjectError(StudioProjectMessage message)
{
    throw RecordingError(studioProjectSentence(message));
}

namespace {

// Upper limit for the duration and for event, zoom and highlight times alike. Times are compared
// with this constant and not with the project's own duration, so an event at 50 in a take of 40
// passes.
constexpr double longestTake = 3601;
// Normalised rectangles may end a hair beyond 1, because origin plus size is rounded. A far edge
// at 1.000005 passes, one at 1.0001 does not.
constexpr double edgeTolerance = 1.00001;

bool finite(double v)
{
    return std::isfinite(v);
}

// Both ends are included. NaN and the infinities fail whatever the bounds are.
bool within(double v, double low, double high)
{
    return finite(v) && v >= low && v <= high;
}

void check(bool ok, StudioProjectMessage message)
{
    if (!ok)
        throwStudioProjectError(message);
}

// Accepts version 1 alone, and sizes from 2×2 to 3840×2160. The counts are limited here, before
// validate walks the lists, and a camera file name is checked just when there is one.
bool settingsValid(const RecordingStudioProject& p)
{
    static const QStringList corners = {QStringLiteral("top-left"), QStringLiteral("top-right"),
                                        QStringLiteral("bottom-left"), QStringLiteral("bottom-right")};
    return p.version == 1 && within(p.duration, 0, longestTake) && p.width >= 2 && p.height >= 2 && p.height <= 2160
           && p.width <= 3840 && VelmoRecording::safeFilename(p.sourceFilename)
           && (!p.cameraFilename || VelmoRecording::safeFilename(*p.cameraFilename)) && p.events.size() <= 120000
           && p.zooms.size() <= 10000 && p.highlights.size() <= 10000 && within(p.style.cursorScale, 0.5, 4)
           && corners.contains(p.style.cameraCorner); // exact, letter case included
}

// A key is exactly 64 lower-case hexadecimal digits. Counting UTF-8 bytes instead of characters
// means a non-ASCII letter adds several bytes, and none of them lies in the accepted ranges.
bool cursorKeyValid(const QString& key)
{
    const QByteArray bytes = key.toUtf8();
    if (bytes.size() != 64)
        return false;
    for (const char c : bytes)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The file name must be the one derived from the key, so an asset cannot name another file, and a
// hexadecimal key brings no path separator with it. The hot spot may lie on the far edge: x = 32
// passes for an image 32 wide.
bool cursorAssetValid(const QString& key, const RecordingStudioCursorAsset& a)
{
    return cursorKeyValid(key) && a.filename == QLatin1String("cursor-") + key + QLatin1String(".png")
           && finite(a.size.width) && finite(a.size.height) && finite(a.hotspot.x) && finite(a.hotspot.y)
           && a.size.width > 0 && a.size.width <= 256 && a.size.height > 0 && a.size.height <= 256 && a.hotspot.x >= 0
           && a.hotspot.y >= 0 && a.hotspot.x <= a.size.width && a.hotspot.y <= a.size.height;
}

bool regionValid(const StudioRect& r)
{
    return finite(r.minX()) && finite(r.minY()) && finite(r.size.width) && finite(r.size.height) && r.minX() >= 0
           && r.minY() >= 0 && r.size.width > 0 && r.size.height > 0 && r.maxX() <= edgeTolerance
           && r.maxY() <= edgeTolerance;
}

// The order of the checks decides which sentence the user sees when an event has several faults.
// Optional parts are checked just when present.
void checkEvent(const RecordingStudioProject& p, const RecordingStudioEvent& e)
{
    using M = StudioProjectMessage;
    // A project with no cursor image table at all counts as missing the image, the same as a table
    // without this ID.
    if (e.cursorAssetID)
        check(p.cursorAssets && p.cursorAssets->contains(*e.cursorAssetID), M::missingCursorImage);
    // The event's zoom has to be a number but has no range here, unlike the scale of a
    // RecordingStudioZoom.
    check(within(e.time, 0, longestTake) && finite(e.zoom), M::invalidInteraction);
    if (e.point)
        check(within(e.point->x, 0, 1) && within(e.point->y, 0, 1), M::invalidInteraction);
    if (e.regions)
        check(e.regions->size() <= 24 && std::all_of(e.regions->begin(), e.regions->end(), regionValid),
              M::invalidTextSelection);
    if (e.backgroundLuminance)
        check(within(*e.backgroundLuminance, 0, 1), M::invalidTextSelection);
}

// Keeps the order start ≤ click ≤ hold ≤ end. The renderer plans its camera moves from these
// times.
bool zoomValid(const RecordingStudioZoom& z)
{
    if (!(finite(z.start) && finite(z.end) && 0 <= z.start && z.start <= z.end && z.end <= longestTake))
        return false;
    if (!within(z.x, 0, 1) || !within(z.y, 0, 1) || !within(z.scale, 1, 2.2))
        return false;
    if (z.clickTime && !within(*z.clickTime, z.start, z.end))
        return false;
    // The hold is measured from the click when there is one, otherwise from the start. With start
    // 2, click 3 and end 6, a hold at 2.5 is refused; without the click it would pass.
    return !z.holdUntil || within(*z.holdUntil, z.clickTime.value_or(z.start), z.end);
}

// Start and end may coincide. The background luminance is left to validate, which reports it with
// a sentence of its own.
bool highlightBoundsValid(const RecordingStudioHighlight& h)
{
    return finite(h.start) && finite(h.end) && 0 <= h.start && h.start <= h.end && h.end <= longestTake && finite(h.x)
           && finite(h.y) && finite(h.width) && finite(h.height) && finite(h.opacity) && h.x >= 0 && h.y >= 0
           && h.width > 0 && h.height > 0 && h.x + h.width <= edgeTolerance && h.y + h.height <= edgeTolerance
           && h.opacity >= 0 && h.opacity <= 1;
}

// What stands at a path of the Studio folder is of the kind Velmo keeps there, or missing
// (which the read then reports); a link or a special file is not looked through.
void requireKind(FileSystem& files, const QString& path, FileSystem::Kind wanted)
{
    const FileSystem::Kind kind = files.entryAt(path).kind;
    if (kind != wanted && kind != FileSystem::Kind::missing)
        throw UnsafeFileError(path);
}

QByteArray readLimited(FileSystem& files, const QString& path, StudioProjectMessage tooLarge)
{
    requireKind(files, path, FileSystem::Kind::file);
    // The size first, then a read that stops one byte past the limit in case the file grew.
    if (files.regularFileSize(path) > RecordingStudioLimits::fileBytes)
        throwStudioProjectError(tooLarge);
    // A file over the limit gives the same project sentence whether the size check or the read
    // finds it. Other file errors pass through unchanged.
    try {
        return files.readFile(path, RecordingStudioLimits::fileBytes);
    } catch (const FileTooLargeError&) {
        throwStudioProjectError(tooLarge);
    }
}

// The events of the journal: the first non-empty lines up to the limit, each read alone;
// a line that is not an event is passed over.
std::vector<RecordingStudioEvent> readJournal(const QByteArray& bytes)
{
    std::vector<RecordingStudioEvent> events;
    // Counts the non-empty lines tried, including those that fail to parse, so the limit bounds
    // the parsing work and not just the number of events kept.
    qsizetype lines = 0;
    qsizetype from = 0;
    while (from < bytes.size() && lines < RecordingStudioLimits::journalLines) {
        // A last line without a newline runs to the end of the bytes. In "a", newline, newline,
        // "b" the ranges are 0–1, an empty one at 2, and 3–4.
        qsizetype to = bytes.indexOf('\n', from);
        if (to < 0)
            to = bytes.size();
        if (to > from) {
            ++lines;
            try {
                events.push_back(studioEventFromJson(json::parse(QByteArrayView(bytes).sliced(from, to - from))));
            } catch (const JsonError&) {}
        }
        from = to + 1;
    }
    return events;
}

} // namespace

// Throws at the first rule broken. load runs it twice and saveProject runs it before writing, so a
// rule added here applies to both directions.
void RecordingStudioProject::validate() const
{
    using M = StudioProjectMessage;
    check(settingsValid(*this), M::invalidSettings);
    check(!cursorAssets || cursorAssets->size() <= 256, M::tooManyCursorImages);
    if (cursorAssets)
        for (const auto& [key, asset] : *cursorAssets)
            check(cursorAssetValid(key, asset), M::invalidCursorImage);
    for (const auto& event : events)
        checkEvent(*this, event);
    for (const auto& zoom : zooms)
        check(zoomValid(zoom), M::invalidZoom);
    for (const auto& h : highlights) {
        check(highlightBoundsValid(h), M::invalidHighlight);
        if (h.backgroundLuminance)
            check(within(*h.backgroundLuminance, 0, 1), M::invalidHighlightContrast);
    }
}

// Reads project.json first and checks it before its contents decide anything else. The folder is
// taken from the path being opened and set after parsing.
RecordingStudioProject RecordingStudioProject::load(const QString& capturePath, FileSystem& files)
{
    const QDir folder(directory(capturePath));
    requireKind(files, folder.path(), FileSystem::Kind::folder);
    const QByteArray bytes =
        readLimited(files, folder.filePath(QStringLiteral("project.json")), StudioProjectMessage::projectTooLarge);
    RecordingStudioProject project = studioProjectFromJson(json::parse(bytes));
    project.directoryURL = QUrl::fromLocalFile(folder.path() + QLatin1Char('/'));
    project.validate();
    const QString journal = folder.filePath(QStringLiteral("events.jsonl"));
    // An unfinished project takes its events from the journal, which replaces the stored list
    // instead of adding to it; the zooms are then generated from the new events. Without a journal
    // the stored events stay.
    if (!project.isComplete && files.exists(journal)) {
        project.events = readJournal(readLimited(files, journal, StudioProjectMessage::journalTooLarge));
        project.generateZooms();
    }
    // The journal's events and the generated zooms came in after the first check, so the whole
    // project is checked again before it is handed out.
    project.validate();
    return project;
}

namespace {

// Shared by save and saveUnflushed, which differ in the flush argument alone. Validation comes
// first, so an invalid project throws before the folder or the existing file is touched. Returns
// the path of the file written.
QString saveProject(const RecordingStudioProject& project, FileSystem& files, FileSystem::Flush flush)
{
    project.validate();
    const QString folder = project.directoryPath();
    files.makePrivateDirectory(folder);
    const QByteArray bytes = json::dump(studioProjectToJson(project));
    const QString path = QDir(folder).filePath(QStringLiteral("project.json"));
    files.writeAtomically(path, bytes, flush);
    files.makePrivateFile(path);
    return path;
}

} // namespace

QString RecordingStudioProject::save(FileSystem& files) const
{
    return saveProject(*this, files, FileSystem::Flush::beforeRename);
}

QString RecordingStudioProject::saveUnflushed(FileSystem& files) const
{
    return saveProject(*this, files, FileSystem::Flush::later);
}

} // namespace velmo
