#pragma once

#include "RecordingPublicationOutcome.h"

#include <QObject>
#include <QUuid>

#include <optional>
#include <vector>

namespace velmo {

class MediaJobs;
class RecordingAccount;
class RecordingCloudLibrary;
class RecordingLibrary;
class RecordingMediaServices;

// All that publishing reaches of the recordings: what it reads, where its media work runs, and
// the one door its changes go through. The publication implements it; publishing holds it
// through a QPointer, since a flow may outlive the recordings. Main thread.
class RecordingPublishingHost : public QObject {
public:
    // Where the recordings stand when a step asks: the publication's own state and what stands in
    // a publication's way elsewhere.
    struct Situation {
        std::optional<QUuid> sharingID;
        std::optional<QUuid> processingID;
        std::optional<double> processingProgress;
        std::vector<QUuid> exportingIDs;
        // The Studio renders a save; a take is open in its editor.
        bool studioRendering = false;
        bool studioEditing = false;
        // No take runs.
        bool idle = true;
        bool terminating = false;
        bool accountCleanup = false;
    };

    // The signed-in account: its identity for the cloud, its failures and its website.
    virtual RecordingAccount& account() = 0;
    // The local takes, read only: entries change through `apply`.
    virtual const RecordingLibrary& library() const = 0;
    // The cloud library, read only: its generation (the account) and the preview it shows.
    virtual const RecordingCloudLibrary& cloudLibrary() const = 0;
    virtual Situation situation() const = 0;
    // Applies what a step changed while it still runs (a take being shared, uploading, the MP4's
    // progress). Throws only the failure of a library write that asks for it.
    virtual void apply(RecordingPublicationOutcome outcome) = 0;
    // Where an MP4 is converted: the run's media jobs and the capture module's media work (none
    // when the module is missing).
    virtual MediaJobs& mediaJobs() = 0;
    virtual RecordingMediaServices* media() = 0;

protected:
    explicit RecordingPublishingHost(QObject* parent = nullptr) : QObject(parent) {}
};

} // namespace velmo
