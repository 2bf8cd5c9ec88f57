#include "PulseAudioCapture.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <cstring>

namespace velmo::pulse {

namespace {

// How long a server may take to accept us before it counts as not answering.
constexpr pa_usec_t connectTimeout = 3 * PA_USEC_PER_SEC;
constexpr const char* clientName = "Velmo";

// A threaded main loop with a context on it. Callbacks run on the loop's thread, with the
// loop's lock held; everything else takes the lock before touching the context.
class Connection {
public:
    explicit Connection(const QByteArray& server)
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), clientName);
        if (!m_context)
            return;
        pa_context_set_state_callback(m_context, &Connection::signal, this);
        if (pa_context_connect(m_context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN,
                               nullptr)
                < 0
            || pa_threaded_mainloop_start(m_loop) < 0)
            return;
        Lock lock(*this);
        pa_time_event* timeout =
            pa_context_rttime_new(m_context, pa_rtclock_now() + connectTimeout, &Connection::timedOut, this);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY) {
                m_ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state) || m_timedOut)
                break;
            wait();
        }
        if (timeout)
            pa_threaded_mainloop_get_api(m_loop)->time_free(timeout);
    }

    ~Connection()
    {
        if (m_loop)
            pa_threaded_mainloop_stop(m_loop);
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ready() const { return m_ready; }
    pa_context* context() const { return m_context; }
    pa_threaded_mainloop* loop() const { return m_loop; }

    class Lock {
    public:
        explicit Lock(const Connection& connection) : m_loop(connection.m_loop) { pa_threaded_mainloop_lock(m_loop); }
        ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_loop;
    };

    // With the lock held: until a callback signals.
    void wait() const { pa_threaded_mainloop_wait(m_loop); }

    // With the lock held: runs the operation to its end.
    void finish(pa_operation* operation) const
    {
        if (!operation)
            return;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING
               && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
            wait();
        pa_operation_unref(operation);
    }

    static void signal(pa_context*, void* self)
    {
        pa_threaded_mainloop_signal(static_cast<Connection*>(self)->m_loop, 0);
    }

private:
    static void timedOut(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        auto* connection = static_cast<Connection*>(self);
        connection->m_timedOut = true;
        pa_threaded_mainloop_signal(connection->m_loop, 0);
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_ready = false;
    bool m_timedOut = false;
};

struct SourceQuery {
    pa_threaded_mainloop* loop = nullptr;
    std::vector<CaptureDevice> sources{};
    QByteArray defaultSource{};
};

void addSource(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    auto* query = static_cast<SourceQuery*>(userdata);
    if (eol == 0 && info && info->monitor_of_sink == PA_INVALID_INDEX) {
        const QString name = QString::fromUtf8(info->name);
        query->sources.push_back(
            {name, info->description && *info->description ? QString::fromUtf8(info->description) : name});
    }
    if (eol != 0)
        pa_threaded_mainloop_signal(query->loop, 0);
}

void readServer(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* query = static_cast<SourceQuery*>(userdata);
    if (info && info->default_source_name)
        query->defaultSource = info->default_source_name;
    pa_threaded_mainloop_signal(query->loop, 0);
}

SourceQuery querySources(const QByteArray& server)
{
    Connection connection(server);
    SourceQuery query;
    query.loop = connection.loop();
    if (!connection.ready())
        return query;
    Connection::Lock lock(connection);
    connection.finish(pa_context_get_source_info_list(connection.context(), &addSource, &query));
    connection.finish(pa_context_get_server_info(connection.context(), &readServer, &query));
    return query;
}

// One recording stream on a connection of its own; samples arrive on the loop's thread.
class PulseStream final : public CaptureStream {
public:
    PulseStream(const QByteArray& server, const QByteArray& source, const QString& what, AudioStreamRequest request)
        : m_connection(server)
        , m_request(std::move(request))
        , m_what(what)
    {
        if (!m_connection.ready())
            throw MediaCaptureError(
                QStringLiteral("The %1 can’t be recorded: the sound server doesn’t answer.").arg(what).toStdString());
        Connection::Lock lock(m_connection);
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, CaptureAudio::sampleRate, CaptureAudio::channels};
        m_stream = pa_stream_new(m_connection.context(), "Velmo recording", &spec, nullptr);
        if (!m_stream)
            throw failure(lock);
        pa_stream_set_state_callback(m_stream, &PulseStream::stateChanged, this);
        pa_stream_set_read_callback(m_stream, &PulseStream::readable, this);
        // Read on the connection's own thread (the loop's), which only copies each piece and
        // hands it on. Chosen for a busy machine: the server hands over about 50 ms at a time,
        // and keeps up to 4 s for us when we fall behind before it has to drop any.
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(pa_usec_to_bytes(4 * PA_USEC_PER_SEC, &spec));
        attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(50 * PA_USEC_PER_MSEC, &spec));
        attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING
                                                          | PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_record(m_stream, source.isEmpty() ? nullptr : source.constData(), &attributes, flags)
            < 0)
            throw failure(lock);
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state))
                throw failure(lock);
            m_connection.wait();
        }
        m_running = true;
    }

    ~PulseStream() override
    {
        stop();
        if (m_stream) {
            Connection::Lock lock(m_connection);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_unref(m_stream);
        }
    }

    void stop() override
    {
        // From the loop's own thread (a callback stopping its stream) the lock is held already.
        if (pa_threaded_mainloop_in_thread(m_connection.loop())) {
            m_running = false;
            return;
        }
        Connection::Lock lock(m_connection);
        if (!m_running)
            return;
        m_running = false;
        pa_stream_disconnect(m_stream);
    }

private:
    // With the lock held: drops the half-made stream (no destructor runs for it) and says why.
    MediaCaptureError failure(const Connection::Lock&)
    {
        const char* reason = pa_strerror(pa_context_errno(m_connection.context()));
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        return MediaCaptureError(
            QStringLiteral("The %1 can’t be recorded: %2.").arg(m_what, QString::fromUtf8(reason)).toStdString());
    }

    static void stateChanged(pa_stream* stream, void* self)
    {
        auto* me = static_cast<PulseStream*>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (me->m_running && !PA_STREAM_IS_GOOD(state)) {
            // The source went away (a microphone unplugged) or the server quit.
            me->m_running = false;
            if (me->m_request.onStopped)
                me->m_request.onStopped(QStringLiteral("The %1 stopped.").arg(me->m_what));
        }
        pa_threaded_mainloop_signal(me->m_connection.loop(), 0);
    }

    // Each piece is timed by the samples delivered before it since the stream's first, whose
    // time is read once from the clock less the latency the server reports for it. A piece is
    // never timed by its arrival: a source that delivers in bursts (two seconds at once) would
    // otherwise have its sound stamped seconds late. A hole is sound the server lost (it fell
    // behind): it becomes that much silence, so what follows keeps its place.
    static void readable(pa_stream* stream, size_t, void* self)
    {
        auto* me = static_cast<PulseStream*>(self);
        const void* data = nullptr;
        size_t bytes = 0;
        constexpr size_t frameBytes = sizeof(float) * CaptureAudio::channels;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            const auto frames = qsizetype(bytes / frameBytes);
            if (frames > 0 && me->m_running && me->m_request.onAudio) {
                if (!me->m_anchor)
                    me->m_anchor = me->anchor(stream);
                CaptureAudio audio;
                audio.time = *me->m_anchor + me->m_delivered * mediaTicksPerSecond / CaptureAudio::sampleRate;
                audio.gap = data == nullptr;
                audio.samples.resize(frames * CaptureAudio::channels);
                if (data)
                    std::memcpy(audio.samples.data(), data, size_t(frames) * frameBytes);
                else
                    std::fill(audio.samples.begin(), audio.samples.end(), 0.0f);
                me->m_delivered += frames;
                me->m_request.onAudio(std::move(audio));
            }
            pa_stream_drop(stream);
        }
    }

    // The clock's time of the first sample about to be read: now, less how long ago the
    // server says it was recorded, and never later than now. A sink's monitor reports a
    // negative latency for what the sink renders ahead of time (a null sink two seconds): taken
    // as it stands it would stamp the computer's first sound that far in the future, and a take
    // would start with that long a silence on its system sound.
    qint64 anchor(pa_stream* stream) const
    {
        const qint64 now = m_request.clock ? m_request.clock() : 0;
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &latency, &negative) != 0) {
            // No timing yet: the sound waiting to be read was recorded at least that long ago.
            const auto waiting = qint64(pa_stream_readable_size(stream) / (sizeof(float) * CaptureAudio::channels));
            return now - waiting * mediaTicksPerSecond / CaptureAudio::sampleRate;
        }
        const qint64 ticks = qint64(latency) * mediaTicksPerSecond / qint64(PA_USEC_PER_SEC);
        return negative ? now : now - ticks;
    }

    // The clock's ticks in a second (the media timescale).
    static constexpr qint64 mediaTicksPerSecond = 600000;

    Connection m_connection;
    AudioStreamRequest m_request;
    QString m_what;
    pa_stream* m_stream = nullptr;
    bool m_running = false; // guarded by the loop's lock
    // On the loop's thread: the first sample's time and the frames delivered since.
    std::optional<qint64> m_anchor;
    qint64 m_delivered = 0;
};

} // namespace

PulseAudioCapture::PulseAudioCapture(QByteArray server) : m_server(std::move(server)) {}

bool PulseAudioCapture::reachable() const
{
    return Connection(m_server).ready();
}

std::vector<CaptureDevice> PulseAudioCapture::microphones() const
{
    return querySources(m_server).sources;
}

std::optional<CaptureDevice> PulseAudioCapture::defaultMicrophone() const
{
    SourceQuery query = querySources(m_server);
    for (const CaptureDevice& source : query.sources)
        if (source.id.toUtf8() == query.defaultSource)
            return source;
    return std::nullopt;
}

std::unique_ptr<CaptureStream> PulseAudioCapture::record(const QByteArray& source, const QString& what,
                                                         AudioStreamRequest request) const
{
    return std::make_unique<PulseStream>(m_server, source, what, std::move(request));
}

} // namespace velmo::pulse
