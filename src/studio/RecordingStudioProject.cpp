/*
 * Converts a Studio project to and from its JSON record, and finds and deletes the project folder.
 * The project functions call a pair of functions for each nested type, so a field has to be
 * handled on both sides to survive saving and loading. Absent optionals are left out of the record
 * rather than written as null. Reading checks the shape of the record and the names of kinds; it
 * does not call validate(), so a record that reads well can still fail there.
 */
#include "RecordingStudioProject.h"

#include "platform/FileSystem.h"
#include "recording/RecordingLibrary.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace velmo {

namespace {

// An enumeration written as its raw string; any other string fails the record.
template <class E, size_t n>
E readKind(const Json& o, std::string_view key, const std::array<const char*, n>& names)
{
    // The position of the name in the list becomes the enumeration value, so "blur" at index 1 of
    // highlightKinds gives Kind::blur. The comparison is case-sensitive.
    const QString text = json::readString(o, key);
    for (size_t i = 0; i < n; ++i)
        if (text == QLatin1String(names[i]))
            return E(i);
    throw JsonError("unknown value of " + std::string(key));
}

// Both lists must follow the order of their Kind enumeration, since writing indexes them by value
// and reading turns the index back into a value. A new kind needs its name at the same position,
// or writing it would index the wrong entry or run past the end.
constexpr std::array<const char*, 3> highlightKinds = {"spotlight", "blur", "selection"};
constexpr std::array<const char*, 5> eventKinds = {"cursor", "click", "focus", "reset", "selection"};

std::pair<double, double> readPair(const Json& value)
{
    // A longer array is refused too, so extra numbers are not silently dropped.
    if (!value.is_array() || value.size() != 2)
        throw JsonError("expected two numbers");
    return {json::toDouble(value[0]), json::toDouble(value[1])};
}

StudioPoint readPoint(const Json& value)
{
    const auto [x, y] = readPair(value);
    return {x, y};
}

StudioSize readSize(const Json& value)
{
    const auto [w, h] = readPair(value);
    return {w, h};
}

StudioRect readRect(const Json& value)
{
    // A rectangle is two nested pairs, origin then size: [[10, 20], [300, 40]] starts at (10, 20)
    // and is 300 wide and 40 high. rectToJson() writes the same form.
    if (!value.is_array() || value.size() != 2)
        throw JsonError("expected a rectangle");
    return {readPoint(value[0]), readSize(value[1])};
}

Json pair(double a, double b)
{
    return Json::array({json::fromDouble(a), json::fromDouble(b)});
}

Json pointToJson(StudioPoint p)
{
    return pair(p.x, p.y);
}

Json rectToJson(const StudioRect& r)
{
    return Json::array({pair(r.origin.x, r.origin.y), pair(r.size.width, r.size.height)});
}

std::optional<double> readOptionalDouble(const Json& o, std::string_view key)
{
    const Json* v = json::find(o, key);
    return v ? std::optional(json::toDouble(*v)) : std::nullopt;
}

// Leaves the key out when there is no value, so that the optional readers give an empty optional
// again. Numbers and strings go through the json helpers as the required fields do; other types,
// here bool, are assigned directly.
template <class T>
void putOptional(Json& out, const char* key, const std::optional<T>& value)
{
    if (!value)
        return;
    if constexpr (std::is_same_v<T, double>)
        out[key] = json::fromDouble(*value);
    else if constexpr (std::is_same_v<T, QString>)
        out[key] = json::fromString(*value);
    else
        out[key] = *value;
}

} // namespace

Json studioStyleToJson(const RecordingStudioStyle& s)
{
    Json out = Json::object();
    out["frame"] = s.frame;
    out["autoZoom"] = s.autoZoom;
    out["cursorEnabled"] = s.cursorEnabled;
    out["smoothCursor"] = s.smoothCursor;
    out["cursorScale"] = json::fromDouble(s.cursorScale);
    out["clickHighlights"] = s.clickHighlights;
    out["motionBlur"] = s.motionBlur;
    out["cameraCorner"] = json::fromString(s.cameraCorner);
    // Stays absent when no choice was made. Writing the effective value instead would turn the
    // default of highlightTextSelections() into a stored choice.
    putOptional(out, "selectionHighlights", s.selectionHighlights);
    return out;
}

RecordingStudioStyle studioStyleFromJson(const Json& o)
{
    using namespace json;
    RecordingStudioStyle s;
    s.frame = readBool(o, "frame");
    s.autoZoom = readBool(o, "autoZoom");
    s.cursorEnabled = readBool(o, "cursorEnabled");
    s.smoothCursor = readBool(o, "smoothCursor");
    s.cursorScale = readDouble(o, "cursorScale");
    s.clickHighlights = readBool(o, "clickHighlights");
    s.motionBlur = readBool(o, "motionBlur");
    // Kept as free text: unlike the kinds, the corner is not compared with a list of names here.
    s.cameraCorner = readString(o, "cameraCorner");
    s.selectionHighlights = readOptionalBool(o, "selectionHighlights");
    return s;
}

// Writes the times and the position as they are, without checking their order or range. The last
// three keys appear only when set, so a zoom without a planned click has neither clickTime nor
// holdUntil.
Json studioZoomToJson(const RecordingStudioZoom& z)
{
    Json out = Json::object();
    out["id"] = json::fromUuid(z.id);
    out["start"] = json::fromDouble(z.start);
    out["end"] = json::fromDouble(z.end);
    out["x"] = json::fromDouble(z.x);
    out["y"] = json::fromDouble(z.y);
    out["scale"] = json::fromDouble(z.scale);
    out["automatic"] = z.automatic;
    putOptional(out, "textSelection", z.textSelection);
    putOptional(out, "clickTime", z.clickTime);
    putOptional(out, "holdUntil", z.holdUntil);
    return out;
}

RecordingStudioZoom studioZoomFromJson(const Json& o)
{
    using namespace json;
    RecordingStudioZoom z;
    // Replaces the random identifier that the default member initialiser has just made, so a zoom
    // keeps its identity across saving and loading.
    z.id = readUuid(o, "id");
    z.start = readDouble(o, "start");
    z.end = readDouble(o, "end");
    z.x = readDouble(o, "x");
    z.y = readDouble(o, "y");
    z.scale = readDouble(o, "scale");
    z.automatic = readBool(o, "automatic");
    z.textSelection = readOptionalBool(o, "textSelection");
    z.clickTime = readOptionalDouble(o, "clickTime");
    z.holdUntil = readOptionalDouble(o, "holdUntil");
    return z;
}

Json studioHighlightToJson(const RecordingStudioHighlight& h)
{
    Json out = Json::object();
    out["id"] = json::fromUuid(h.id);
    out["start"] = json::fromDouble(h.start);
    out["end"] = json::fromDouble(h.end);
    out["x"] = json::fromDouble(h.x);
    out["y"] = json::fromDouble(h.y);
    out["width"] = json::fromDouble(h.width);
    out["height"] = json::fromDouble(h.height);
    // The cast picks the name by the numeric value of the kind, so the kind must be one of the
    // declared values.
    out["kind"] = highlightKinds[size_t(h.kind)];
    out["opacity"] = json::fromDouble(h.opacity);
    putOptional(out, "backgroundLuminance", h.backgroundLuminance);
    putOptional(out, "automatic", h.automatic);
    return out;
}

RecordingStudioHighlight studioHighlightFromJson(const Json& o)
{
    using namespace json;
    RecordingStudioHighlight h;
    // As with zooms, the stored identifier replaces the freshly made one.
    h.id = readUuid(o, "id");
    h.start = readDouble(o, "start");
    h.end = readDouble(o, "end");
    h.x = readDouble(o, "x");
    h.y = readDouble(o, "y");
    h.width = readDouble(o, "width");
    h.height = readDouble(o, "height");
    h.kind = readKind<RecordingStudioHighlight::Kind>(o, "kind", highlightKinds);
    h.opacity = readDouble(o, "opacity");
    h.backgroundLuminance = readOptionalDouble(o, "backgroundLuminance");
    // Three states survive a round trip: true, false and absent.
    h.automatic = readOptionalBool(o, "automatic");
    return h;
}

namespace {

Json cursorAssetToJson(const RecordingStudioCursorAsset& a)
{
    Json out = Json::object();
    out["filename"] = json::fromString(a.filename);
    // Size and hotspot are both bare pairs, so only their order tells the parts apart: width
    // before height, x before y.
    out["size"] = pair(a.size.width, a.size.height);
    out["hotspot"] = pointToJson(a.hotspot);
    return out;
}

RecordingStudioCursorAsset cursorAssetFromJson(const Json& o)
{
    RecordingStudioCursorAsset a;
    a.filename = json::readString(o, "filename");
    a.size = readSize(json::require(o, "size"));
    a.hotspot = readPoint(json::require(o, "hotspot"));
    return a;
}

} // namespace

// The journal holds events in the same form as the project record, so a change to these keys
// affects both.
Json studioEventToJson(const RecordingStudioEvent& e)
{
    Json out = Json::object();
    out["kind"] = eventKinds[size_t(e.kind)];
    out["time"] = json::fromDouble(e.time);
    if (e.point)
        out["point"] = pointToJson(*e.point);
    out["zoom"] = json::fromDouble(e.zoom);
    out["automatic"] = e.automatic;
    // The key is written even for an empty list, which keeps "no regions recorded" distinct from
    // "an empty list of regions".
    if (e.regions)
        out["regions"] = json::writeArray(*e.regions, rectToJson);
    putOptional(out, "backgroundLuminance", e.backgroundLuminance);
    putOptional(out, "cursorAssetID", e.cursorAssetID);
    return out;
}

RecordingStudioEvent studioEventFromJson(const Json& o)
{
    using namespace json;
    RecordingStudioEvent e;
    e.kind = readKind<RecordingStudioEvent::Kind>(o, "kind", eventKinds);
    e.time = readDouble(o, "time");
    // An event without a position keeps its empty optional; it does not become the point (0, 0).
    if (const Json* point = find(o, "point"))
        e.point = readPoint(*point);
    e.zoom = readDouble(o, "zoom");
    e.automatic = readBool(o, "automatic");
    if (const Json* regions = find(o, "regions"))
        e.regions = readArray<StudioRect>(*regions, readRect);
    e.backgroundLuminance = readOptionalDouble(o, "backgroundLuminance");
    e.cursorAssetID = readOptionalString(o, "cursorAssetID");
    return e;
}

Json studioProjectToJson(const RecordingStudioProject& p)
{
    Json out = Json::object();
    out["version"] = p.version;
    out["directoryURL"] = json::fromString(p.directoryURL.toString());
    out["duration"] = json::fromDouble(p.duration);
    out["width"] = p.width;
    out["height"] = p.height;
    out["cameraOnly"] = p.cameraOnly;
    out["cursorEmbedded"] = p.cursorEmbedded;
    out["sourceFilename"] = json::fromString(p.sourceFilename);
    putOptional(out, "cameraFilename", p.cameraFilename);
    out["style"] = studioStyleToJson(p.style);
    out["zooms"] = json::writeArray(p.zooms, studioZoomToJson);
    out["highlights"] = json::writeArray(p.highlights, studioHighlightToJson);
    // The events sit in a vector shared between copies of the project; items() gives the list to
    // write, and reading builds a new one.
    out["events"] = json::writeArray(p.events.items(), studioEventToJson);
    out["isComplete"] = p.isComplete;
    putOptional(out, "effectsAppliedAfterRecording", p.effectsAppliedAfterRecording);
    // Absent assets leave no key, while an empty map is written as an empty object and is read
    // back as an empty map.
    if (p.cursorAssets) {
        Json assets = Json::object();
        for (const auto& [key, asset] : *p.cursorAssets)
            assets[key.toStdString()] = cursorAssetToJson(asset);
        out["cursorAssets"] = std::move(assets);
    }
    return out;
}

// All or nothing: an exception from a nested reader leaves through this function, so one malformed
// zoom or event means the caller gets no project at all. The version is stored without being
// compared with a supported one.
RecordingStudioProject studioProjectFromJson(const Json& o)
{
    using namespace json;
    RecordingStudioProject p;
    p.version = readInt(o, "version");
    p.directoryURL = QUrl(readString(o, "directoryURL"), QUrl::StrictMode);
    if (!p.directoryURL.isValid())
        throw JsonError("directoryURL is not an address");
    p.duration = readDouble(o, "duration");
    p.width = readInt(o, "width");
    p.height = readInt(o, "height");
    p.cameraOnly = readBool(o, "cameraOnly");
    p.cursorEmbedded = readBool(o, "cursorEmbedded");
    p.sourceFilename = readString(o, "sourceFilename");
    p.cameraFilename = readOptionalString(o, "cameraFilename");
    p.style = studioStyleFromJson(require(o, "style"));
    p.zooms = readArray<RecordingStudioZoom>(require(o, "zooms"), studioZoomFromJson);
    p.highlights = readArray<RecordingStudioHighlight>(require(o, "highlights"), studioHighlightFromJson);
    p.events = readArray<RecordingStudioEvent>(require(o, "events"), studioEventFromJson);
    p.isComplete = readBool(o, "isComplete");
    p.effectsAppliedAfterRecording = readOptionalBool(o, "effectsAppliedAfterRecording");
    if (const Json* assets = find(o, "cursorAssets")) {
        // The identifiers are the keys of the object, so an array or a single value would have
        // nothing to file the assets under.
        if (!assets->is_object())
            throw JsonError("cursorAssets is not an object");
        std::map<QString, RecordingStudioCursorAsset> map;
        for (const auto& [key, value] : assets->items())
            map.emplace(QString::fromStdString(key), cursorAssetFromJson(value));
        p.cursorAssets = std::move(map);
    }
    return p;
}

QString RecordingStudioProject::directory(const QString& capturePath)
{
    return RecordingLibrary::studioDirectory(capturePath);
}

// Gives an empty string when the address does not have the file scheme. preview() resolves the
// source filenames against this path.
QString RecordingStudioProject::directoryPath() const
{
    return directoryURL.toLocalFile();
}

// Does nothing when the folder does not exist, so calling it again after a successful removal is
// harmless.
void RecordingStudioProject::remove(const QString& capturePath, FileSystem& files)
{
    const QString folder = directory(capturePath);
    if (!files.exists(folder))
        return;
    const QFileInfo entry(folder);
    // isDir() is also true for a link to a folder, so the link test is needed. A link or a plain
    // file is removed as a single entry; deleting recursively through a link would empty the
    // folder it points to.
    if (entry.isSymLink() || !entry.isDir()) {
        files.remove(folder);
        return;
    }
    // Qt carries on past entries it cannot delete and reports failure at the end, so after this
    // exception the folder may be partly emptied.
    if (!QDir(folder).removeRecursively())
        throw FileError(QStringLiteral("Could not remove %1.").arg(folder));
}

} // namespace velmo
