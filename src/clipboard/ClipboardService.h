#pragma once

#include "platform/FrontmostApplication.h"
#include "platform/Pasteboard.h"
#include "platform/Scheduler.h"
#include "store/Clip.h"

#include <QObject>
#include <QSet>

#include <memory>

namespace velmo {

class AppStore;

// The clipboard history's engine: polls one pasteboard's change count, turns each new copy
// made in another application into a clip for the store (files, then an image, then text,
// within the size limits and the privacy exclusions), and writes a chosen clip back.
// Whatever the pasteboard holds when polling starts is never recorded.
class ClipboardService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumImageBytes = 20'971'520;
    static constexpr qint64 maximumTextBytes = 1'048'576;
    static constexpr double maximumPixels = 40'000'000;
    static constexpr double pollInterval = 0.6;
    static constexpr double pollTolerance = 0.15;
    // The private pasteboard of an isolated workspace, which tests write to as "another
    // application".
    static inline const QString isolatedPasteboardName = QStringLiteral("local.velmo.focus.qa");
    static inline const QString defaultSource = QStringLiteral("Clipboard");
    // What the dashboard says when a clip could not be written back.
    static inline const QString copyFailedMessage = QStringLiteral("Couldn’t copy this item.");

    ClipboardService(AppStore& store, std::shared_ptr<Pasteboard> pasteboard,
                     std::shared_ptr<FrontmostApplication> frontmost, Scheduler& scheduler = Scheduler::main(),
                     QObject* parent = nullptr);
    // The pasteboard the shell gives a workspace: the desktop's clipboard, or the private
    // named one in an isolated workspace.
    ClipboardService(AppStore& store, bool isolated, QObject* parent = nullptr);

    // Begins polling every 0.6 s; the current contents are not recorded. Once started,
    // further calls change nothing.
    virtual void start();
    // Ends polling and takes the current contents as seen.
    virtual void stop();
    // Writes the clip back to the pasteboard; true when the pasteboard accepted it. An
    // image without usable data or files none of which is a file leave the pasteboard as it
    // was. The write is never recorded as a new copy.
    virtual bool copy(const Clip& clip);

    // One poll step: what the timer runs. A new copy is taken as seen at once and read
    // without holding up the caller; the clip is recorded when the reads have finished,
    // unless a newer copy, a stop or a write came first.
    void captureNewClipboardContents();

    bool isStarted() const { return m_timer.isScheduled(); }
    bool isIsolated() const { return m_isolated; }

    // Types whose presence marks a copy as secret, transient or generated, lower-cased.
    static const QSet<QString>& excludedTypes();
    // Password managers, by identifier, lower-cased.
    static const QSet<QString>& excludedSourceBundleIDs();

    // The link rule: an address of the web, mail or FTP, with no space anywhere.
    static bool isLink(const QString& trimmedText);

private:
    QCoro::Task<> capture(qint64 changeCount, quint64 generation);
    void record(ClipKind kind, const QString& text, std::optional<QByteArray> imageData, QStringList fileURLs,
                const QString& source, qint64 expectedChangeCount);
    bool excludedFrontmost(const std::optional<FrontApplication>& front) const;

    AppStore& m_store;
    std::shared_ptr<Pasteboard> m_pasteboard;
    std::shared_ptr<FrontmostApplication> m_frontmost;
    Scheduler& m_scheduler;
    qint64 m_observedChangeCount = 0;
    // Moves with each capture started, each stop and each write: a capture still reading
    // when it moves records nothing.
    quint64 m_captureGeneration = 0;
    ScheduledWork m_timer;
    bool m_isolated = false;
};

} // namespace velmo
