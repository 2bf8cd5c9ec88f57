/*
 * Plays a movie or a Studio project through an engine made at the first open, and keeps the latest
 * picture, time, status and sound state on this object's thread. Calls go down to the engine; its
 * events come back as queued calls ending in the setters, which store a value before they signal
 * it. Two counters, m_opened and m_reached, keep late status reports of a replaced item from
 * passing for the current one's. After shutdown no engine is made again.
 */
#include "RecordingPlayer.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>

namespace velmo {

RecordingPlayer::RecordingPlayer(EngineMaker makeEngine, QObject* parent)
    : QObject(parent)
    , m_makeEngine(std::move(makeEngine))
{}

RecordingPlayer::~RecordingPlayer()
{
    // Its threads are joined before this object goes: no callback runs after.
    m_engine.reset();
}

RecordingPlayerEngine* RecordingPlayer::engine()
{
    // Null when there is no maker, as after shutdown, so callers must test the result.
    if (m_engine || !m_makeEngine)
        return m_engine.get();
    RecordingPlayerEngine::Events events{
        .status = [this](Status status, const QString& sentence,
                         double duration) { reportStatus(std::nullopt, status, sentence, duration); },
        .itemStatus = [this](quint64 item, Status status, const QString& sentence,
                             double duration) { reportStatus(item, status, sentence, duration); },
        .frame =
            [this](const QImage& image, double time) {
                // The inbox holds one picture. If three arrive before this object's thread runs,
                // the first queues the call and the other two only replace the picture, so the
                // last is shown and slow painting builds no backlog.
                bool posted = false;
                {
                    std::lock_guard guard(m_inboxLock);
                    posted = m_inbox.has_value();
                    m_inbox.emplace(image, time);
                }
                if (posted)
                    return;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        std::optional<std::pair<QImage, double>> newest;
                        {
                            std::lock_guard guard(m_inboxLock);
                            // Emptying the inbox under the lock makes the next picture queue a
                            // call of its own.
                            newest.swap(m_inbox);
                        }
                        // A call queued before shutdown can still run after it; the missing engine
                        // makes it do nothing, as in the other events.
                        if (newest && m_engine)
                            showFrame(newest->first);
                    },
                    Qt::QueuedConnection);
            },
        .time =
            [this](double time) {
                QMetaObject::invokeMethod(
                    this,
                    [this, time] {
                        if (m_engine)
                            setTime(time);
                    },
                    Qt::QueuedConnection);
            },
        .playing =
            [this](bool playing) {
                QMetaObject::invokeMethod(
                    this,
                    [this, playing] {
                        if (m_engine)
                            setPlaying(playing);
                    },
                    Qt::QueuedConnection);
            },
        .soundMissing =
            [this](bool missing) {
                QMetaObject::invokeMethod(
                    this,
                    [this, missing] {
                        if (m_engine)
                            setSoundMissing(missing);
                    },
                    Qt::QueuedConnection);
            },
    };
    m_engine = m_makeEngine(std::move(events));
    return m_engine.get();
}

void RecordingPlayer::reportStatus(std::optional<quint64> item, Status status, const QString& sentence, double duration)
{
    // A report made on this thread can come from inside an open call, before itemReplaced has
    // counted the item, so it is applied at once without comparing numbers.
    if (QThread::currentThread() == thread()) {
        if (m_engine)
            setStatus(status, sentence, duration);
        return;
    }
    // By the time this arrives, the call that asked for a named item has returned and counted
    // it: a report of any other item is an older one's. A report without a number is the
    // current item's once that item's mark has come back.
    QMetaObject::invokeMethod(
        this,
        [this, item, status, sentence, duration] {
            // Say item 1 is replaced by item 2. A late report numbered 1 fails against m_opened,
            // now 2; one without a number fails while m_reached is still 1 and passes once mark 2
            // has arrived. The engine's numbers must therefore count opens and closes as m_opened
            // does.
            if (m_engine && (item ? *item == m_opened : m_reached == m_opened))
                setStatus(status, sentence, duration);
        },
        Qt::QueuedConnection);
}

// Call it on this object's thread straight after each engine call that opens or closes an item; a
// missed call would leave the count behind the engine's numbers.
void RecordingPlayer::itemReplaced()
{
    // The engine has heard of every older item by now; what it told of them is still on its
    // way here, ahead of this mark, and is not this item's.
    const quint64 item = ++m_opened;
    QMetaObject::invokeMethod(
        this, [this, item] { m_reached = std::max(m_reached, item); }, Qt::QueuedConnection);
}

void RecordingPlayer::openMovie(const QString& path, const QString& failure)
{
    m_frame = QImage();
    setSoundMissing(false);
    setTime(0);
    if (RecordingPlayerEngine* e = engine()) {
        // Reset before the engine is called: it may report within openMovie, and a later reset
        // would wipe out that answer.
        setStatus(Status::unknown, {}, 0);
        e->openMovie(path, failure);
        itemReplaced();
    } else {
        setStatus(Status::failed, failure, 0);
    }
}

void RecordingPlayer::openStudio(const RecordingStudioProjectText& project, double seconds)
{
    m_frame = QImage();
    setSoundMissing(false);
    // Nothing is shown yet: the engine tells the time with the first picture.
    setTime(0);
    if (RecordingPlayerEngine* e = engine()) {
        setStatus(Status::unknown, {}, 0);
        e->openStudio(project, seconds);
        itemReplaced();
    } else {
        setStatus(Status::failed, QStringLiteral("The Studio preview needs a complete screen recording."), 0);
    }
}

void RecordingPlayer::close()
{
    // Closing counts as an item too, so a late report of the closed movie cannot replace the
    // unknown status set below.
    if (m_engine) {
        m_engine->close();
        itemReplaced();
    }
    m_frame = QImage();
    setPlaying(false);
    setSoundMissing(false);
    setStatus(Status::unknown, {}, 0);
    setTime(0);
}

void RecordingPlayer::play()
{
    // A play request before the item is ready is dropped, not remembered; the same goes for seek,
    // while pause is passed on in any status.
    if (m_engine && m_status == Status::ready)
        m_engine->play();
}

void RecordingPlayer::pause()
{
    if (m_engine)
        m_engine->pause();
}

void RecordingPlayer::seek(double seconds)
{
    if (m_engine && m_status == Status::ready)
        m_engine->seek(seconds);
}

void RecordingPlayer::shutdown()
{
    // With the maker cleared as well, a later open finds no engine and ends in the failed status
    // instead of starting one.
    m_engine.reset();
    m_makeEngine = {};
    setPlaying(false);
}

void RecordingPlayer::setStatus(Status status, const QString& sentence, double duration)
{
    // All three values are compared, so a changed duration or sentence is signalled even when the
    // status stays the same.
    if (status == m_status && sentence == m_error && duration == m_duration)
        return;
    m_status = status;
    m_error = sentence;
    m_duration = duration;
    Q_EMIT statusChanged();
}

void RecordingPlayer::setTime(double seconds)
{
    if (seconds == m_time)
        return;
    m_time = seconds;
    Q_EMIT timeChanged(seconds);
}

void RecordingPlayer::setSoundMissing(bool missing)
{
    if (missing == m_soundMissing)
        return;
    m_soundMissing = missing;
    Q_EMIT soundMissingChanged(missing);
}

void RecordingPlayer::showFrame(const QImage& frame)
{
    m_frame = frame;
    Q_EMIT frameReady(frame);
}

void RecordingPlayer::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged(playing);
}

} // namespace velmo

#include "moc_RecordingPlayer.cpp"
