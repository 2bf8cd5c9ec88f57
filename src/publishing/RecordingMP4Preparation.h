#pragma once

#include <QCoroTask>
#include <QString>
#include <QUuid>

#include <optional>

namespace velmo {

class RecordingPublishingHost;

// A kept take's share-ready MP4 made in place of its capture movie: converted by the capture
// module into a private temporary file, put in place as "<base>.mp4", the library entry
// switched over to it and written, and only then the capture deleted. One preparation at a
// time per take; while it runs the recordings show which take is processed and how far.
class RecordingMP4Preparation {
public:
    // Prepares the take with that id, as RecordingPublishing::prepareMP4 describes, reading the
    // recordings and handing them what changes through `host`. Main thread.
    static QCoro::Task<> run(RecordingPublishingHost& host, QUuid id);

    // The progress shown after a report of `fraction` when `shown` was shown: never backwards,
    // never past 1; a report that is not a number changes nothing.
    static std::optional<double> advanced(std::optional<double> shown, double fraction);
};

} // namespace velmo
