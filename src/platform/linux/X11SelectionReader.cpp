/*
 * Turns a read requested on the main thread into X selection conversions on a reader thread, then
 * resumes the waiting coroutine. read() queues Worker::run, where SelectionContents connects on
 * first use and is handed to the caller's function; what that function asks for goes through
 * convert(), which passes large answers to readIncrementally(). The threads share the atomics in
 * Shared: the stop flag, the newest change and the two time limits. Offers are cached per change
 * number, and a change whose wait failed is remembered as given up.
 */
#include "X11SelectionReader.h"

#include "X11SelectionConnection.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <limits>

namespace velmo {

namespace {

// Bounds the atom name lookups for one offer: of 300 targets listed, the first 256 are looked at.
constexpr int maximumTargets = 256;

// currentOffer() folds these names into the one string type, so an owner offering several of them
// lists it once.
bool isTextTarget(const QByteArray& name)
{
    return name == X11SelectionConnection::utf8MimeTarget || name == X11SelectionConnection::utf8Target
           || name == X11SelectionConnection::plainTarget || name == X11SelectionConnection::latin1Target
           || name == "TEXT" || name == "COMPOUND_TEXT";
}

// Selection plumbing, not contents.
bool isProtocolTarget(const QByteArray& name)
{
    return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" || name == "SAVE_TARGETS" || name == "DELETE"
           || name == "INSERT_SELECTION" || name == "INSERT_PROPERTY";
}

} // namespace

// What both threads look at.
struct X11SelectionReader::Shared {
    // Once set, every change counts as overtaken, which ends a wait in progress.
    std::atomic<bool> stopping = false;
    // Starts at the lowest value so that no change is overtaken before changed() is first called.
    std::atomic<qint64> latestChange = std::numeric_limits<qint64>::min();
    std::atomic<int> replyTimeout = defaultReplyTimeout;
    std::atomic<int> transferDeadline = defaultTransferDeadline;
};

namespace {

// The owner's contents as of one change, asked for over the reader's connection.
class SelectionContents final : public MimePasteboard::Contents {
public:
    SelectionContents(QByteArray selectionName, QByteArray displayName, std::function<bool(qint64)> overtaken,
                      std::function<int()> replyTimeout, std::function<int()> transferDeadline)
        : m_selectionName(std::move(selectionName))
        , m_displayName(std::move(displayName))
        , m_overtaken(std::move(overtaken))
        , m_replyTimeout(std::move(replyTimeout))
        , m_transferDeadline(std::move(transferDeadline))
    {}

    // Whether the contents of this change can still be read: the first read connects.
    bool begin(qint64 change)
    {
        // Connecting here rather than in the constructor keeps it on the reader thread. The flag
        // is set before the attempt, so a connection that failed is not tried again.
        if (!m_opened) {
            m_opened = true;
            if (m_link.open(m_displayName)) {
                m_selection = m_link.atom(m_selectionName);
                m_targetsAtom = m_link.atom("TARGETS");
                m_incrAtom = m_link.atom("INCR");
                m_dataAtom = m_link.atom("VELMO_SELECTION_DATA");
            }
        }
        m_change = change;
        // A given-up change stays refused, while a later change number gets a fresh try.
        return m_link.isOpen() && change != m_givenUpChange && !m_overtaken(change);
    }

protected:
    QStringList offeredTypes() override { return currentOffer().types; }

    std::optional<QByteArray> read(const QString& mimeType) override
    {
        // Text can come from several targets, so readText() picks one, and the result is always
        // UTF-8: a Latin-1 byte E9 leaves here as C3 A9.
        if (mimeType == Pasteboard::stringType) {
            const std::optional<QString> text = readText();
            return text ? std::optional<QByteArray>(text->toUtf8()) : std::nullopt;
        }
        // A type that is not offered yields XCB_NONE, which convert() refuses without asking the
        // owner.
        return convert(currentOffer().targets.value(mimeType.toUtf8(), XCB_NONE));
    }

    std::optional<QString> readText() override
    {
        // UTF-8 targets come first because Latin-1 cannot hold most characters. The first target
        // offered decides: if its conversion fails, no other is tried.
        const Offer& offer = currentOffer();
        for (const QByteArray& name : {X11SelectionConnection::utf8MimeTarget, X11SelectionConnection::utf8Target,
                                       X11SelectionConnection::plainTarget}) {
            if (const xcb_atom_t target = offer.targets.value(name, XCB_NONE); target != XCB_NONE) {
                const std::optional<QByteArray> bytes = convert(target);
                return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
            }
        }
        if (const xcb_atom_t target = offer.targets.value(X11SelectionConnection::latin1Target, XCB_NONE);
            target != XCB_NONE) {
            const std::optional<QByteArray> bytes = convert(target);
            return bytes ? std::optional<QString>(QString::fromLatin1(*bytes)) : std::nullopt;
        }
        return std::nullopt;
    }

private:
    // What the owner offers, read once per change.
    struct Offer {
        QStringList types;
        QHash<QByteArray, xcb_atom_t> targets; // by target name
    };

    bool givenUp() const { return m_change == m_givenUpChange; }

    const Offer& currentOffer()
    {
        // The stored change is empty until the first offer, so even change 0 is asked for once.
        if (m_offerChange == m_change)
            return m_offer;
        m_offer = Offer();
        // Recorded before the conversion, so a failed one leaves an empty offer cached and the
        // owner is not asked again for this change.
        m_offerChange = m_change;
        const std::optional<QByteArray> bytes = convert(m_targetsAtom);
        if (!bytes)
            return m_offer;
        QList<xcb_atom_t> list;
        // XCB delivers format 32 items as packed 4-byte values, unlike Xlib's longs. A trailing
        // fragment is dropped: 10 bytes give 2 atoms.
        const auto* values = reinterpret_cast<const uint32_t*>(bytes->constData());
        for (qsizetype i = 0; i < std::min<qsizetype>(bytes->size() / 4, maximumTargets); ++i)
            list.append(values[i]);
        const QList<QByteArray> targetNames = m_link.atomNames(list);
        for (qsizetype i = 0; i < list.size(); ++i) {
            // Names are paired with atoms by index, so both lists must keep the same order.
            const QByteArray& name = targetNames[i];
            if (name.isEmpty() || isProtocolTarget(name))
                continue;
            m_offer.targets.insert(name, list[i]);
            // Text targets collapse into one type here, while `targets` keeps each name apart for
            // readText() to choose from.
            const QString type = isTextTarget(name) ? Pasteboard::stringType : QString::fromUtf8(name);
            if (!m_offer.types.contains(type))
                m_offer.types.append(type);
        }
        return m_offer;
    }

    // The next event `match` accepts, within the reply timeout and the transfer's deadline;
    // none, and the change given up on, when the owner misses either or a newer change came.
    XcbEvent await(const std::function<bool(xcb_generic_event_t*)>& match, const QDeadlineTimer& transfer)
    {
        // The reply limit starts anew with each wait, the transfer limit does not. With the
        // defaults of 2000 and 5000 ms, a piece awaited 4500 ms into a transfer gets only 500 ms.
        const QDeadlineTimer reply(m_replyTimeout());
        const qint64 change = m_change;
        XcbEvent event = m_link.waitFor(match, {}, std::min(reply, transfer), [&] { return m_overtaken(change); });
        if (!event) {
            // From now on convert() returns at once for this change, so a stalled owner costs one
            // timeout, not one for each type asked for.
            m_givenUpChange = m_change;
            abandonDataProperty();
        }
        return event;
    }

    // Reads and deletes in one request. The server deletes only when nothing is left unread, and
    // that deletion is what asks an incremental owner for its next piece.
    XcbPointer<xcb_get_property_reply_t> takeProperty(xcb_atom_t property)
    {
        xcb_connection_t* connection = m_link.connection();
        // The length counts 4-byte units, rounded up, and covers one byte past the limit so that
        // too much can be told from just enough. A limit of 8 bytes would give (8 + 1 + 3) / 4 = 3
        // units.
        const uint32_t longs = uint32_t((Pasteboard::maximumReadBytes + 1 + 3) / 4);
        return XcbPointer<xcb_get_property_reply_t>(xcb_get_property_reply(
            connection, xcb_get_property(connection, 1, m_link.window(), property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs),
            nullptr));
    }

    void abandonDataProperty()
    {
        // An owner still busy with the old property must not write into the next answer.
        xcb_delete_property(m_link.connection(), m_link.window(), m_dataAtom);
        // A fresh atom for each generation (_1, then _2) means that a late answer naming the old
        // property no longer matches what convert() waits for.
        m_dataAtom = m_link.atom("VELMO_SELECTION_DATA_" + QByteArray::number(++m_dataGeneration));
        xcb_flush(m_link.connection());
    }

    // One conversion: clear the property, ask the owner to fill it, wait for its SelectionNotify,
    // then take the value. Nothing is returned on refusal, timeout or a newer change.
    std::optional<QByteArray> convert(xcb_atom_t target)
    {
        if (target == XCB_NONE || givenUp() || m_overtaken(m_change))
            return std::nullopt;
        xcb_connection_t* connection = m_link.connection();
        const xcb_window_t window = m_link.window();
        // Started once and handed on to readIncrementally(), so the announcement and all pieces
        // share one deadline.
        const QDeadlineTimer transfer(m_transferDeadline());
        xcb_delete_property(connection, window, m_dataAtom);
        xcb_convert_selection(connection, window, m_selection, target, m_dataAtom, XCB_CURRENT_TIME);
        xcb_flush(connection);
        // await() may replace m_dataAtom, so the atom that was asked for is kept here.
        const xcb_atom_t property = m_dataAtom;
        const XcbEvent event = await(
            [&](xcb_generic_event_t* e) {
                const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
                return X11SelectionConnection::eventType(e) == XCB_SELECTION_NOTIFY && notify->requestor == window
                       && notify->selection == m_selection && notify->target == target
                       && (notify->property == property || notify->property == XCB_NONE);
            },
            transfer);
        if (!event)
            return std::nullopt;
        // A refusal concerns this target alone: the change is not given up, and other types can
        // still be read.
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property == XCB_NONE)
            return std::nullopt; // refused: no stall
        const XcbPointer<xcb_get_property_reply_t> reply = takeProperty(property);
        if (!reply)
            return std::nullopt;
        // Type INCR announces that the data follows in pieces; the value itself is only a size
        // hint, so it is dropped.
        if (reply->type == m_incrAtom)
            return readIncrementally(property, transfer);
        const int length = xcb_get_property_value_length(reply.get());
        QByteArray bytes(static_cast<const char*>(xcb_get_property_value(reply.get())),
                         std::min<qsizetype>(length, Pasteboard::maximumReadBytes + 1));
        // With bytes left over the server has not deleted the property, so it is done explicitly.
        if (reply->bytes_after > 0) {
            // More than any reader keeps: enough has been read to tell.
            xcb_delete_property(connection, window, property);
            xcb_flush(connection);
        }
        return bytes;
    }

    // Each round waits for the owner to write a piece, then takes it, and the deletion requests
    // the next. A stall discards the pieces gathered so far.
    std::optional<QByteArray> readIncrementally(xcb_atom_t property, const QDeadlineTimer& transfer)
    {
        // The INCR announcement was deleted as it was read, which asks for the first piece.
        xcb_flush(m_link.connection());
        const xcb_window_t window = m_link.window();
        QByteArray bytes;
        for (;;) {
            const XcbEvent event = await(
                [&](xcb_generic_event_t* e) {
                    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                    // Our own deletions raise PropertyNotify too, with another state, and must not
                    // be taken for a piece.
                    return X11SelectionConnection::eventType(e) == XCB_PROPERTY_NOTIFY && notify->window == window
                           && notify->atom == property && notify->state == XCB_PROPERTY_NEW_VALUE;
                },
                transfer);
            if (!event)
                return std::nullopt;
            const XcbPointer<xcb_get_property_reply_t> reply = takeProperty(property);
            xcb_flush(m_link.connection());
            if (!reply) {
                abandonDataProperty();
                return std::nullopt;
            }
            const int length = xcb_get_property_value_length(reply.get());
            // An empty piece is the owner's end mark; only here is the data known to be complete.
            if (length == 0)
                return bytes;
            // Lets the result grow to one byte past the limit and no further: with a limit of 10
            // and 8 bytes held, room is 3, and a result of 11 shows the excess.
            const qsizetype room = Pasteboard::maximumReadBytes + 1 - bytes.size();
            bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())),
                         std::min<qsizetype>(length, room));
            if (bytes.size() > Pasteboard::maximumReadBytes) {
                // The owner still has pieces to send; moving to another property keeps them out of
                // the next conversion.
                abandonDataProperty();
                return bytes;
            }
        }
    }

    const QByteArray m_selectionName;
    const QByteArray m_displayName;
    const std::function<bool(qint64)> m_overtaken;
    const std::function<int()> m_replyTimeout;
    const std::function<int()> m_transferDeadline;
    X11SelectionConnection m_link;
    bool m_opened = false;
    xcb_atom_t m_selection = XCB_NONE;
    xcb_atom_t m_targetsAtom = XCB_NONE;
    xcb_atom_t m_incrAtom = XCB_NONE;
    xcb_atom_t m_dataAtom = XCB_NONE;
    int m_dataGeneration = 0;
    qint64 m_change = 0;
    std::optional<qint64> m_givenUpChange;
    std::optional<qint64> m_offerChange;
    Offer m_offer;
};

} // namespace

// Lives on the reader thread and runs the reads there, one after another.
class X11SelectionReader::Worker final : public QObject {
public:
    // The callbacks share ownership of Shared and read it at each call, so new limits apply from
    // the next wait. Change 7 is overtaken by 8, not by 7 itself. The minimum of 1 ms matters
    // because QDeadlineTimer takes -1 as never expiring.
    Worker(const QByteArray& selectionName, const QByteArray& displayName, const std::shared_ptr<Shared>& shared)
        : m_contents(
            selectionName, displayName,
            [shared](qint64 change) { return shared->stopping || shared->latestChange.load() > change; },
            [shared] { return std::max(shared->replyTimeout.load(), 1); },
            [shared] { return std::max(shared->transferDeadline.load(), 1); })
    {}

    // `read` is called in either case, with empty contents when the change cannot be read.
    void run(qint64 change, const std::function<void(MimePasteboard::Contents&)>& read)
    {
        if (m_contents.begin(change))
            read(m_contents);
        else
            read(MimePasteboard::Contents::nothing());
    }

private:
    SelectionContents m_contents;
};

X11SelectionReader::X11SelectionReader(const QByteArray& selectionName, const QByteArray& displayName)
    : m_shared(std::make_shared<Shared>())
    , m_worker(new Worker(selectionName, displayName, m_shared))
{
    m_thread.setObjectName(QStringLiteral("velmo-selection-reader"));
    m_worker->moveToThread(&m_thread);
    // Connected before the start, so that the worker and its X connection are destroyed on the
    // reader thread as it finishes.
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

X11SelectionReader::~X11SelectionReader()
{
    // Must precede quit(), which takes effect only after the running call returns; otherwise
    // wait() could last until that read's deadline.
    m_shared->stopping = true;
    m_thread.quit();
    m_thread.wait();
}

void X11SelectionReader::setReplyTimeout(int milliseconds)
{
    m_shared->replyTimeout = milliseconds;
}

void X11SelectionReader::setTransferDeadline(int milliseconds)
{
    m_shared->transferDeadline = milliseconds;
}

void X11SelectionReader::changed(qint64 change)
{
    qint64 latest = m_shared->latestChange.load();
    // Only ever raises the value: after 9, a call with 7 changes nothing. A failed exchange
    // reloads `latest`, and the comparison is made again.
    while (latest < change && !m_shared->latestChange.compare_exchange_weak(latest, change)) {}
}

namespace {

// Resumes the waiting coroutine on the main thread when the last copy of it goes: after the
// read has run on the reader thread, or when the thread ends and drops a read never run.
class Resumption {
public:
    explicit Resumption(std::coroutine_handle<> waiting) : m_waiting(waiting) {}
    ~Resumption()
    {
        // Posted rather than resumed in place, because this destructor may run on the reader
        // thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiting = m_waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
    // Each destruction resumes the coroutine, so a copy would resume it twice; sharing goes
    // through a shared_ptr.
    Resumption(const Resumption&) = delete;
    Resumption& operator=(const Resumption&) = delete;

private:
    std::coroutine_handle<> m_waiting;
};

} // namespace

QCoro::Task<> X11SelectionReader::read(qint64 change, std::function<void(MimePasteboard::Contents&)> read)
{
    struct OnReaderThread {
        Worker* worker;
        qint64 change;
        std::function<void(MimePasteboard::Contents&)> read;

        // Without an application object there is nothing to post the resumption to, so the
        // coroutine continues at once and `read` is not called.
        bool await_ready() const noexcept { return !QCoreApplication::instance(); }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            // The queued call takes over the only reference, so the coroutine sleeps until that
            // call has run or been dropped.
            auto resumption = std::make_shared<Resumption>(waiting);
            QMetaObject::invokeMethod(
                worker,
                [worker = worker, change = change, read = std::move(read), resumption = std::move(resumption)] {
                    worker->run(change, read);
                },
                Qt::QueuedConnection);
        }
        void await_resume() const noexcept {}
    };
    // Named rather than a temporary of the co_await expression, which GCC 12 may destroy twice.
    OnReaderThread hop{m_worker, change, std::move(read)};
    co_await hop;
}

} // namespace velmo
