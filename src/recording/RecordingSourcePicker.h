#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

namespace velmo {

template <class T>
class SharedFlight;

// What the user picked to record in a desktop's content-sharing picker: one display or one
// window, with its content size in points and the points-to-pixels scale.
struct RecordingContentFilter {
    enum class Style { display, window };
    Style style = Style::display;
    QString displayID{};
    quint64 windowID = 0;
    QSizeF contentSize{};
    double pointPixelScale = 1;

    bool operator==(const RecordingContentFilter&) const = default;
};

// The picker's settings that a choice changes for its duration and puts back afterwards.
struct SharedPickerConfiguration {
    bool singleWindow = true;
    bool singleDisplay = true;
    // Applications whose windows the picker never offers (Velmo's own).
    QStringList excludedApplications{};
    bool allowsChangingSelectedContent = true;

    bool operator==(const SharedPickerConfiguration&) const = default;
};

// A content-sharing picker that the whole process shares, as a desktop might offer one. X11
// has none (systemPickerAvailable() is false), so only tests make one; the choice logic on top
// of it is kept whole for a desktop that does.
class SharedContentPicker {
public:
    // Told what the user did; may be called on any thread.
    class Observer {
    public:
        virtual ~Observer() = default;
        // `forRunningStream`: the cancel or update concerns a stream already recording.
        virtual void pickerCancelled(bool forRunningStream) = 0;
        virtual void pickerUpdated(const RecordingContentFilter& filter, bool forRunningStream) = 0;
        virtual void pickerFailed(std::exception_ptr error) = 0;
    };

    virtual ~SharedContentPicker() = default;
    virtual std::optional<SharedPickerConfiguration> defaultConfiguration() const = 0;
    virtual void setDefaultConfiguration(std::optional<SharedPickerConfiguration> configuration) = 0;
    virtual std::optional<int> maximumStreamCount() const = 0;
    virtual void setMaximumStreamCount(std::optional<int> count) = 0;
    virtual void addObserver(Observer* observer) = 0;
    virtual void removeObserver(Observer* observer) = 0;
    virtual void setActive(bool active) = 0;
    virtual void present() = 0;

    // The choice that holds the picker now; none when it is free (or its holder is gone).
    QPointer<QObject> owner;
};

// The user closed the picker, or the choice was given up before it ended.
class RecordingPickCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The source choice was cancelled."; }
};

// One choice of a recording source, as the recording controller uses it.
class RecordingSourcePicking {
public:
    virtual ~RecordingSourcePicking() = default;
    // Throws RecordingPickerError, RecordingPickCancelled or the picker's own failure.
    virtual QCoro::Task<RecordingContentFilter> select() = 0;
    // Releases the picker; ends a pending select() with RecordingPickCancelled.
    virtual void finish() = 0;
};

// One choice in the shared picker: it presents the picker limited to one window or one display,
// turns what the picker reports into one result, keeps the picker reserved while the chosen
// source is recorded and gives the picker its previous settings back when finished. A wrapper
// serves one choice; the controller makes a new one for the next. Main thread.
class RecordingSourcePicker final : public QObject,
                                    public RecordingSourcePicking,
                                    private SharedContentPicker::Observer {
    Q_OBJECT
public:
    enum class State { idle, choosing, selected, finished };

    // Whether this desktop offers a shared content picker: never on X11, where the setup card
    // lists the screens and windows itself.
    static constexpr bool systemPickerAvailable() { return false; }

    // `applicationID` is left out of the picker's offer.
    RecordingSourcePicker(SharedContentPicker& picker, QString applicationID, QObject* parent = nullptr);
    ~RecordingSourcePicker() override;

    State state() const { return m_state; }

    QCoro::Task<RecordingContentFilter> select() override;
    void finish() override;

private:
    void pickerCancelled(bool forRunningStream) override;
    void pickerUpdated(const RecordingContentFilter& filter, bool forRunningStream) override;
    void pickerFailed(std::exception_ptr error) override;
    // On the main thread: settles a pending choice.
    void receive(std::optional<RecordingContentFilter> filter, std::exception_ptr error);
    template <class Work>
    void onMainThread(Work work);

    SharedContentPicker& m_picker;
    QString m_applicationID;
    State m_state = State::idle;
    std::shared_ptr<SharedFlight<RecordingContentFilter>> m_continuation;
    std::optional<SharedPickerConfiguration> m_previousConfiguration;
    std::optional<int> m_previousMaximumStreamCount;
    bool m_observing = false;
};

} // namespace velmo
