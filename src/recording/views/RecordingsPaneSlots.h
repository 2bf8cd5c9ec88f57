#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

namespace velmo {

struct CloudRecording;
class RecordingAccount;
class RecordingActivity;
class RecordingCloudLibrary;
class RecordingController;
class RecordingPlayer;
class RecordingPublication;
class RecordingReview;
class RecordingSetup;
class RecordingStatus;
class RecordingStudioSession;
class RecordingTake;
class UrlOpener;
struct VelmoRecording;

// The places of the Recordings page that views fill, each a record of the place's name and the
// maker of its view. The recording, Studio and publishing views register theirs; the page asks
// its rules which place to show and shows that place's view, or nothing when no view was
// registered for it yet. So a new view arrives by registering, without the page naming it.
class RecordingsPaneSlots {
public:
    // The places, as the page's rules name them.
    // Above the main place: the take in progress, or the "New recording" card.
    static inline const QString takePanel = QStringLiteral("takePanel");
    static inline const QString setup = QStringLiteral("setup");
    // The main place: the Studio editor, the review of a local take, the detail of a cloud
    // recording, or the cloud library.
    static inline const QString studio = QStringLiteral("studio");
    static inline const QString localReview = QStringLiteral("localReview");
    static inline const QString cloudDetail = QStringLiteral("cloudDetail");
    static inline const QString library = QStringLiteral("library");
    // Below: the local takes that still need attention.
    static inline const QString localLibrary = QStringLiteral("localLibrary");

    // What a view is made with: the parts of the recordings it shows or drives, each with its
    // own change signal to redraw on, and the controller for the few operations that span
    // parts (closing the preview, starting over, what publishing does to a take).
    struct Context {
        RecordingController& controller;
        RecordingTake& take;
        RecordingSetup& setup;
        RecordingReview& review;
        RecordingCloudLibrary& cloudLibrary;
        RecordingStudioSession& studio;
        RecordingPublication& publication;
        RecordingPlayer& player;
        RecordingStatus& status;
        RecordingActivity& activity;
        RecordingAccount& account;
        // Closes what the page's player shows (and ends a Studio session, its draft written).
        std::function<void()> closePreview;
        // Where addresses open (the user's browser).
        UrlOpener& opener;
        // The page's own questions, each asked at the control that asked (`asking`): before
        // the running take is discarded, before a cloud recording is deleted and before a
        // take's recovery copy goes to the Trash.
        std::function<void(QWidget* asking)> askDiscard;
        std::function<void(const CloudRecording&, QWidget* asking)> askDelete;
        std::function<void(const VelmoRecording&, QWidget* asking)> askDiscardLocal;
    };
    struct Slot {
        QString id;
        std::function<QWidget*(const Context&, QWidget* parent)> make;
    };

    // The control a view wants the focus on when the page opens it, where that is not its
    // first control (Play, for a view that plays a recording). Kept on the view itself, so that
    // screen readers see the focus on that control alone.
    static void setOpeningControl(QWidget* view, QWidget* control)
    {
        view->setProperty(openingControlProperty, QVariant::fromValue<QObject*>(control));
    }
    static QWidget* openingControl(const QWidget* view)
    {
        return qobject_cast<QWidget*>(view->property(openingControlProperty).value<QObject*>());
    }

    // A later record for the same place replaces the earlier one.
    void add(Slot slot)
    {
        for (Slot& existing : m_slots)
            if (existing.id == slot.id) {
                existing = std::move(slot);
                return;
            }
        m_slots.push_back(std::move(slot));
    }
    const Slot* find(const QString& id) const
    {
        for (const Slot& slot : m_slots)
            if (slot.id == id)
                return &slot;
        return nullptr;
    }

private:
    static constexpr const char* openingControlProperty = "velmoOpeningControl";
    std::vector<Slot> m_slots;
};

} // namespace velmo
