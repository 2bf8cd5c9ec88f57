#pragma once

#include "StudioGeometry.h"
#include "common/Json.h"
#include "common/SharedVector.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <map>
#include <optional>
#include <vector>

namespace velmo {

class FileSystem;

// The output look of a take, edited in the Studio editor.
struct RecordingStudioStyle {
    bool frame = true;
    bool autoZoom = true;
    bool cursorEnabled = true;
    bool smoothCursor = true;
    double cursorScale = 1.5;
    bool clickHighlights = true;
    bool motionBlur = true;
    QString cameraCorner = QStringLiteral("bottom-right");
    std::optional<bool> selectionHighlights;

    bool operator==(const RecordingStudioStyle&) const = default;

    // An absent choice shows the selection highlights.
    bool highlightTextSelections() const { return selectionHighlights.value_or(true); }
    void setHighlightTextSelections(bool on) { selectionHighlights = on; }
};

struct RecordingStudioZoom {
    QUuid id = QUuid::createUuid();
    double start = 0;
    double end = 0;
    double x = 0;
    double y = 0;
    double scale = 1.65;
    bool automatic = false;
    std::optional<bool> textSelection;
    // A planned click zoom: the click it serves, and until when the renderer holds on it.
    std::optional<double> clickTime;
    std::optional<double> holdUntil;

    bool operator==(const RecordingStudioZoom&) const = default;
};

struct RecordingStudioHighlight {
    enum class Kind { spotlight, blur, selection };

    QUuid id = QUuid::createUuid();
    double start = 0;
    double end = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    Kind kind = Kind::spotlight;
    double opacity = 0.58;
    std::optional<double> backgroundLuminance;
    // Made by planning from a text selection; replaced whenever the plan is rebuilt.
    std::optional<bool> automatic;

    bool operator==(const RecordingStudioHighlight&) const = default;
};

// One interaction of a take; also one line of the interaction journal.
struct RecordingStudioEvent {
    enum class Kind { cursor, click, focus, reset, selection };

    Kind kind = Kind::cursor;
    double time = 0;
    std::optional<StudioPoint> point;
    double zoom = 1.65;
    bool automatic = true;
    std::optional<std::vector<StudioRect>> regions;
    std::optional<double> backgroundLuminance;
    std::optional<QString> cursorAssetID;

    bool operator==(const RecordingStudioEvent&) const = default;
};

struct RecordingStudioCursorAsset {
    QString filename;
    StudioSize size;
    StudioPoint hotspot;

    bool operator==(const RecordingStudioCursorAsset&) const = default;
};

// The content of a take's "project.json": what the Studio post-produces.
struct RecordingStudioProject {
    qint64 version = 1;
    // The project folder (a file address ending in "/"); loading replaces it with the folder read.
    QUrl directoryURL;
    double duration = 0;
    qint64 width = 0;
    qint64 height = 0;
    bool cameraOnly = false;
    bool cursorEmbedded = false;
    QString sourceFilename = QStringLiteral("screen.mov");
    std::optional<QString> cameraFilename;
    RecordingStudioStyle style;
    std::vector<RecordingStudioZoom> zooms;
    std::vector<RecordingStudioHighlight> highlights;
    // Most of an hour's take, and no edit of the Studio editor changes them: shared between
    // copies of the project, so that a copy of a draft for an edit does not copy them.
    SharedVector<RecordingStudioEvent> events;
    bool isComplete = false;
    std::optional<bool> effectsAppliedAfterRecording;
    // By identifier: 64 lower-case hexadecimal digits.
    std::optional<std::map<QString, RecordingStudioCursorAsset>> cursorAssets;

    bool operator==(const RecordingStudioProject&) const = default;

    // The project folder of a capture movie: "<base>.studio" beside it, where a base ending in
    // ".capture" loses that ending. Touches no file.
    static QString directory(const QString& capturePath);
    // Deletes the capture's project folder with its contents, when there is one.
    static void remove(const QString& capturePath, FileSystem& files);

    // Throws RecordingError with the sentence of the first failing check.
    void validate() const;
    // Reads, validates and, for a take whose capture never completed, rebuilds the events
    // from the journal and plans again. Throws RecordingError, FileError or JsonError.
    static RecordingStudioProject load(const QString& capturePath, FileSystem& files);
    // Validates, then writes "project.json" atomically (0600) into a 0700 folder; gives its path.
    QString save(FileSystem& files) const;
    // The same, leaving the flush to the disk to a later FileSystem::flush of the path.
    QString saveUnflushed(FileSystem& files) const;
    // Replaces the zooms and the automatic selection highlights with a plan from the events.
    void generateZooms();

    QString directoryPath() const;
};

// The limits of reading a project folder.
struct RecordingStudioLimits {
    static constexpr qint64 fileBytes = 41943040; // 40 MiB, for each of the two files
    static constexpr qsizetype journalLines = 120000;
};

Json studioProjectToJson(const RecordingStudioProject& project);
RecordingStudioProject studioProjectFromJson(const Json& value);
Json studioEventToJson(const RecordingStudioEvent& event);
Json studioStyleToJson(const RecordingStudioStyle& style);
RecordingStudioStyle studioStyleFromJson(const Json& value);
Json studioZoomToJson(const RecordingStudioZoom& zoom);
RecordingStudioZoom studioZoomFromJson(const Json& value);
Json studioHighlightToJson(const RecordingStudioHighlight& highlight);
RecordingStudioHighlight studioHighlightFromJson(const Json& value);
RecordingStudioEvent studioEventFromJson(const Json& value);

} // namespace velmo
