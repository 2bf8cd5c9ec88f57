#pragma once

#include "ChangeCoalescer.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <map>
#include <vector>

namespace velmo {

// The work that runs beside a take and what it stands in the way of. Each piece of work holds
// its activity by name for as long as it runs, through a move-only hold that lets go when it
// goes, so whether a take may start, whether a running take may start over and whether Velmo
// must wait before quitting are questions asked of the holds rather than of flags set and
// cleared by hand. Main thread.
class RecordingActivity : public QObject {
    Q_OBJECT
public:
    enum class Kind {
        restarting, // a running take is discarded for a fresh one
        studioSession, // a recording is open in the Studio
        unsavedStudioEdits, // the Studio draft differs from the project last saved
        draftSave, // the Studio draft's save is scheduled
        studioRendering, // a Studio save renders its video
        sharing, // a take is being published
        exporting, // a recording's MP4 is being prepared; one hold per recording
        loadingSources, // the screens and windows are being listed
        previewing, // the setup's camera and microphone preview is being configured
        accountCleanup, // the signed-in account changed and what it leaves is being settled
        terminating, // Velmo is quitting
    };

    // One activity held. Moving it hands the hold on; destroying or releasing it lets go.
    // Letting go after the activity itself is gone does nothing.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { release(); }

        void release();
        bool held() const { return !m_activity.isNull(); }

    private:
        friend class RecordingActivity;
        Hold(RecordingActivity* activity, quint64 id) : m_activity(activity), m_id(id) {}

        QPointer<RecordingActivity> m_activity;
        quint64 m_id = 0;
    };

    explicit RecordingActivity(QObject* parent = nullptr);

    // Holds `kind` (for one recording, when `subject` names it) until the hold goes.
    [[nodiscard]] Hold hold(Kind kind, const QUuid& subject = {});
    bool holds(Kind kind) const;
    bool holds(Kind kind, const QUuid& subject) const;
    // The recordings `kind` is held for, each once.
    std::vector<QUuid> subjects(Kind kind) const;

    // A new take may not start (restarting, a Studio session or render, a publication, sources
    // or the preview being set up, an account change, quitting).
    bool blocksStart() const;
    // A running take may not start over (restarting already, an account change, quitting).
    bool blocksRestart() const;
    // Velmo waits before quitting (restarting, unsaved or unwritten Studio edits, a render, a
    // publication, an MP4 being prepared).
    bool holdsQuit() const;

Q_SIGNALS:
    // Something was held or let go; once per turn of the event loop, however many changed.
    void changed();
    // At once, every time a hold lets go: a quit waiting for the work goes on from here.
    void released(RecordingActivity::Kind kind);

private:
    struct Entry {
        Kind kind;
        QUuid subject;
    };
    template <class Rule>
    bool any(Rule rule) const;
    void release(quint64 id);
    std::map<quint64, Entry> m_holds;
    quint64 m_next = 0;
    ChangeCoalescer m_changes{this, [this] { Q_EMIT changed(); }};
};

} // namespace velmo
