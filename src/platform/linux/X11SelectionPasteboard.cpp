/*
 * Offers written data to other X clients as the owner of a named selection, counts changes of its
 * owner, and reads the selection back. Events come in through a socket notifier, and calls that
 * depend on current state drain the queue first; each event goes through dispatch(), which counts,
 * serves a request, drops lost contents or moves a large transfer on. Reads are answered from
 * memory while this object owns the selection and go to the reader's thread otherwise. `owning`
 * decides between the two, so it is set only once the server has confirmed the ownership.
 */
#include "X11SelectionPasteboard.h"

#include "X11SelectionConnection.h"
#include "X11SelectionReader.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xfixes.h>

#include <algorithm>

namespace velmo {

namespace {

// A reader of an incremental transfer that stops asking is given up on after this long.
constexpr int transferTimeout = 10000;
constexpr qsizetype largestChunk = 256 * 1024;
constexpr size_t maximumTransfers = 16;

uint8_t eventType(const xcb_generic_event_t* event)
{
    return X11SelectionConnection::eventType(event);
}

} // namespace

// Each call makes a new object, with a connection and a change count of its own.
std::shared_ptr<Pasteboard> Pasteboard::named(const QString& name)
{
    return std::make_shared<X11SelectionPasteboard>(name);
}

struct X11SelectionPasteboard::Private {
    // One large answer on its way to a client, identified by window and property. It has its own
    // reference to the bytes, so it can finish after dropContents() or a new write.
    struct Transfer {
        xcb_window_t requestor = XCB_NONE;
        xcb_atom_t property = XCB_NONE;
        xcb_atom_t type = XCB_NONE;
        QByteArray data;
        qsizetype offset = 0;
        QDeadlineTimer deadline;
    };

    // Our own contents, read without a round trip.
    class OwnContents final : public MimePasteboard::Contents {
    public:
        // Refers to the live state instead of copying it, so it is meant to last only for the
        // duration of one read callback.
        explicit OwnContents(const Private& d) : d(d) {}

    protected:
        QStringList offeredTypes() override { return d.ownTypes; }
        std::optional<QByteArray> read(const QString& mimeType) override
        {
            const auto found = d.ownBytes.constFind(mimeType);
            return found != d.ownBytes.cend() ? std::optional<QByteArray>(*found) : std::nullopt;
        }
        std::optional<QString> readText() override
        {
            const std::optional<QByteArray> bytes = read(stringType);
            return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
        }

    private:
        const Private& d;
    };

    QByteArray selectionName;
    QByteArray displayName;
    X11SelectionConnection link;
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_NONE;
    xcb_atom_t selection = XCB_NONE;
    xcb_atom_t targetsAtom = XCB_NONE;
    xcb_atom_t timestampAtom = XCB_NONE;
    xcb_atom_t incrAtom = XCB_NONE;
    xcb_atom_t timeAtom = XCB_NONE;
    uint8_t xfixesFirstEvent = 0;
    bool watching = false;
    // The owner seen last, used only when XFixes cannot announce changes. It starts as none, so an
    // owner already there at the first look counts as one change.
    xcb_window_t lastOwner = XCB_NONE;
    qint64 changeCount = 0;
    int replyTimeout = X11SelectionReader::defaultReplyTimeout;
    qsizetype chunkSize = 4096;

    bool owning = false;
    // The server time at which we took the selection: requests and losses dated earlier do not
    // concern the present contents.
    xcb_timestamp_t ownedSince = XCB_CURRENT_TIME;
    // The same data is held twice: here by target atom, for other clients, and in ownBytes by MIME
    // type, for our own reads. Both are filled and emptied together.
    std::vector<std::pair<xcb_atom_t, QByteArray>> contents; // served targets
    QStringList ownTypes;
    QHash<QString, QByteArray> ownBytes;
    std::vector<Transfer> transfers;

    // Other clients' contents are read on a thread of its own.
    std::unique_ptr<X11SelectionReader> reader;
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer transferTimer;

    ~Private()
    {
        // The notifier watches the descriptor that `link` closes, so it has to go first.
        notifier.reset();
        reader.reset();
    }

    bool connect();
    xcb_atom_t atom(const QByteArray& name) { return link.atom(name); }
    void processEvents();
    void dispatch(xcb_generic_event_t* event);
    void serve(const xcb_selection_request_event_t& request);
    bool sendData(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, const QByteArray& bytes);
    void continueTransfer(xcb_window_t requestor, xcb_atom_t property);
    void endTransfer(std::vector<Transfer>::iterator transfer);
    void pruneTransfers();
    xcb_timestamp_t serverTime();
    void dropContents();
};

// Returns false if the connection fails at any point; the constructor then sets `connection` to
// null, which the public methods test for.
bool X11SelectionPasteboard::Private::connect()
{
    if (!link.open(displayName))
        return false;
    connection = link.connection();
    window = link.window();
    selection = atom(selectionName);
    targetsAtom = atom("TARGETS");
    timestampAtom = atom("TIMESTAMP");
    incrAtom = atom("INCR");
    timeAtom = atom("VELMO_SELECTION_TIME");

    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        // XFixes expects the client to state its version before it makes other requests, so the
        // selection is watched only after this reply. Without it `watching` stays false and
        // changeCount() asks for the owner instead.
        XcbPointer<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 1, 0), nullptr));
        if (version) {
            xfixesFirstEvent = xfixes->first_event;
            xcb_xfixes_select_selection_input(connection, window, selection,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
            watching = true;
        }
    }
    // The limit is counted in units of four bytes, and 1024 bytes are left for the request itself.
    // A limit of 65535 units gives 262140 bytes and so pieces of 261116; a larger limit is cut to
    // 256 KiB.
    const qsizetype requestBytes = qsizetype(xcb_get_maximum_request_length(connection)) * 4;
    chunkSize = std::clamp<qsizetype>(requestBytes - 1024, 4096, largestChunk);
    xcb_flush(connection);
    return link.isOpen();
}

// Drains the queue, drops stalled transfers and tells the reader the current count. It is also
// called directly, not just by the notifier: events that xcb read while waiting for a reply are
// already in its queue, and the socket no longer signals them.
void X11SelectionPasteboard::Private::processEvents()
{
    if (!connection)
        return;
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection)) {
        XcbEvent event(raw);
        dispatch(raw);
    }
    pruneTransfers();
    if (reader)
        reader->changed(changeCount);
}

void X11SelectionPasteboard::Private::dispatch(xcb_generic_event_t* event)
{
    const uint8_t type = eventType(event);
    if (type == 0)
        return; // the error of a request sent to a window that has gone away
    // The server assigns the extension's event numbers at run time, so this cannot be a case of
    // the switch below. Our own changes of ownership are counted here too.
    if (watching && type == uint8_t(xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY)) {
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection == selection)
            ++changeCount;
        return;
    }
    switch (type) {
    case XCB_SELECTION_REQUEST: serve(*reinterpret_cast<const xcb_selection_request_event_t*>(event)); break;
    case XCB_SELECTION_CLEAR: {
        // Only a loss of the ownership we hold now: giving up an older one (clearing before a
        // write) is answered with a notice that arrives after the new contents are in place.
        const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
        // Say we owned since 1000, cleared, and own again since 1500: the late notice carries 1000
        // and is ignored, while another client's takeover at 1800 drops the contents.
        if (clear->selection == selection && clear->owner == window && owning && clear->time >= ownedSince)
            dropContents();
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // Only deletions count. Writing a piece causes a property notice as well, and reacting to
        // that would overwrite the piece before the reader had taken it.
        if (property->state == XCB_PROPERTY_DELETE)
            continueTransfer(property->window, property->atom);
        break;
    }
    default: break;
    }
}

// Answers one request: the data goes into the requestor's property first and the notice follows,
// since the notice tells the requestor to look there. A notice is sent in either case, so a
// refused client need not wait for its timeout.
void X11SelectionPasteboard::Private::serve(const xcb_selection_request_event_t& request)
{
    // Obsolete clients name no property: the target's name stands for it.
    const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
    bool served = false;
    // A request dated before we took the selection was meant for an earlier owner and is refused;
    // XCB_CURRENT_TIME carries no date and is accepted.
    if (request.selection == selection && owning && request.owner == window
        && (request.time == XCB_CURRENT_TIME || request.time >= ownedSince)) {
        if (request.target == targetsAtom) {
            // Once text has been written the list holds TARGETS, TIMESTAMP, UTF8_STRING, the two
            // text/plain forms and STRING.
            std::vector<xcb_atom_t> list{targetsAtom, timestampAtom};
            for (const auto& [target, _] : contents)
                list.push_back(target);
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                uint32_t(list.size()), list.data());
            served = true;
        } else if (request.target == timestampAtom) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1,
                                &ownedSince);
            served = true;
        } else {
            const auto found = std::find_if(contents.begin(), contents.end(),
                                            [&](const auto& entry) { return entry.first == request.target; });
            if (found != contents.end())
                served = sendData(request.requestor, property, request.target, found->second);
        }
    }
    xcb_selection_notify_event_t notify = {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    // No property in the notice is how the protocol says that the request was refused.
    notify.property = served ? property : xcb_atom_t(XCB_NONE);
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(connection);
}

// Puts the bytes on the requestor's window, whole if they fit into one piece and as the start of
// an incremental transfer if not. False means nothing was written, and serve() then refuses the
// request.
bool X11SelectionPasteboard::Private::sendData(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                                               const QByteArray& bytes)
{
    if (bytes.size() <= chunkSize) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, type, 8, uint32_t(bytes.size()),
                            bytes.constData());
        return true;
    }
    if (transfers.size() >= maximumTransfers)
        return false;
    // Too large for one request: the reader takes it in pieces, deleting the property after
    // each (the protocol's INCR). We hear of the deletions through the reader's window.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Has to precede the INCR property: a quick reader could otherwise delete it before we listen,
    // and the transfer would never start. Event masks are kept per client, so the requestor's own
    // selection of events is untouched.
    xcb_change_window_attributes(connection, requestor, XCB_CW_EVENT_MASK, &events);
    const uint32_t size = uint32_t(bytes.size());
    // The property holds just the total size for now; the first piece is written when the reader
    // deletes it.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, incrAtom, 32, 1, &size);
    transfers.push_back(Transfer{requestor, property, type, bytes, 0, QDeadlineTimer(transferTimeout)});
    transferTimer.start(transferTimeout);
    return true;
}

// Writes the next piece after the reader has deleted the last one. Deletions that belong to no
// transfer, such as a client tidying up after a small answer, find no entry and are ignored.
void X11SelectionPasteboard::Private::continueTransfer(xcb_window_t requestor, xcb_atom_t property)
{
    const auto transfer = std::find_if(transfers.begin(), transfers.end(), [&](const Transfer& t) {
        return t.requestor == requestor && t.property == property;
    });
    if (transfer == transfers.end())
        return;
    // For 600000 bytes in pieces of 261116 the counts are 261116, 261116, 77768 and then 0, which
    // tells the reader that it has everything.
    const qsizetype count = std::min(chunkSize, transfer->data.size() - transfer->offset);
    // The last piece is an empty one.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, transfer->type, 8, uint32_t(count),
                        transfer->data.constData() + transfer->offset);
    transfer->offset += count;
    transfer->deadline = QDeadlineTimer(transferTimeout);
    // This erases the entry, so `transfer` must not be used afterwards.
    if (count == 0)
        endTransfer(transfer);
    xcb_flush(connection);
}

void X11SelectionPasteboard::Private::endTransfer(std::vector<Transfer>::iterator transfer)
{
    const xcb_window_t requestor = transfer->requestor;
    transfers.erase(transfer);
    // One window may be reading several properties at once, and they share one event mask: we stop
    // listening only when its last transfer is over.
    const bool stillReading =
        std::any_of(transfers.begin(), transfers.end(), [&](const Transfer& t) { return t.requestor == requestor; });
    if (!stillReading) {
        const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(connection, requestor, XCB_CW_EVENT_MASK, &none);
    }
    if (transfers.empty())
        transferTimer.stop();
}

void X11SelectionPasteboard::Private::pruneTransfers()
{
    for (auto transfer = transfers.begin(); transfer != transfers.end();) {
        if (transfer->deadline.hasExpired()) {
            // Erasing invalidates the iterator, so the position is kept as an index: after entry 2
            // is removed, index 2 is the entry that followed it.
            const auto index = transfer - transfers.begin();
            endTransfer(transfer);
            transfer = transfers.begin() + index;
        } else {
            ++transfer;
        }
    }
}

// Gets a real timestamp for taking the selection, which lets the server and other clients put
// competing changes in order. Without an answer within replyTimeout it falls back to
// XCB_CURRENT_TIME.
xcb_timestamp_t X11SelectionPasteboard::Private::serverTime()
{
    // Appending nothing to a property of our own window: the notice carries the server's time.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, timeAtom, XCB_ATOM_INTEGER, 32, 0, nullptr);
    // waitFor() does not flush, so without this the request could stay in the buffer until the
    // deadline.
    xcb_flush(connection);
    const XcbEvent event = link.waitFor(
        [&](xcb_generic_event_t* e) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            return eventType(e) == XCB_PROPERTY_NOTIFY && notify->window == window && notify->atom == timeAtom;
        },
        [&](xcb_generic_event_t* e) { dispatch(e); }, QDeadlineTimer(replyTimeout));
    return event ? reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time
                 : xcb_timestamp_t(XCB_CURRENT_TIME);
}

// Forgets the contents on our side only: the server is not told, and transfers under way go on
// with their own data.
void X11SelectionPasteboard::Private::dropContents()
{
    owning = false;
    contents.clear();
    ownTypes.clear();
    ownBytes.clear();
}

X11SelectionPasteboard::X11SelectionPasteboard(const QString& selectionName, const QByteArray& displayName)
    : d(std::make_unique<Private>())
{
    d->selectionName = selectionName.toUtf8();
    d->displayName = displayName;
    // After a failure there is no reader or notifier, and the object stays usable as an empty
    // pasteboard that refuses writes.
    if (!d->connect()) {
        d->connection = nullptr;
        return;
    }
    d->reader = std::make_unique<X11SelectionReader>(d->selectionName, displayName);
    d->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(d->connection), QSocketNotifier::Read);
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] { d->processEvents(); });
    d->transferTimer.setSingleShot(true);
    // The timer goes through processEvents() so that deletions already queued renew a transfer's
    // deadline before expired ones are pruned.
    QObject::connect(&d->transferTimer, &QTimer::timeout, this, [this] { d->processEvents(); });
}

// Defined here because Private must be complete to be deleted. Closing the connection destroys our
// window, so the server leaves a selection we still own without an owner.
X11SelectionPasteboard::~X11SelectionPasteboard() = default;

bool X11SelectionPasteboard::isConnected() const
{
    return d->connection && !xcb_connection_has_error(d->connection);
}

// Covers the wait for the server's time as well as the reader's replies; zero and negative values
// become 1 ms.
void X11SelectionPasteboard::setReplyTimeout(int milliseconds)
{
    d->replyTimeout = std::max(milliseconds, 1);
    if (d->reader)
        d->reader->setReplyTimeout(d->replyTimeout);
}

// Applies to reading from other clients only; transfers we serve keep to transferTimeout.
void X11SelectionPasteboard::setTransferDeadline(int milliseconds)
{
    if (d->reader)
        d->reader->setTransferDeadline(std::max(milliseconds, 1));
}

qint64 X11SelectionPasteboard::changeCount()
{
    if (!d->connection)
        return 0;
    d->processEvents();
    // Without XFixes the owner's window is compared at each call, so the count moves when a
    // different window, or none, is found. A failed query is taken as no owner.
    if (!d->watching) {
        XcbPointer<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
            d->connection, xcb_get_selection_owner(d->connection, d->selection), nullptr));
        const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_NONE);
        if (owner != d->lastOwner) {
            d->lastOwner = owner;
            ++d->changeCount;
            d->reader->changed(d->changeCount);
        }
    }
    return d->changeCount;
}

void X11SelectionPasteboard::clearContents()
{
    if (!d->connection || !d->owning)
        return;
    // Dating this with ownedSince protects a newer owner: the server ignores a change older than
    // the last one, so if another client has taken the selection since, its ownership stands.
    xcb_set_selection_owner(d->connection, XCB_NONE, d->selection, d->ownedSince);
    xcb_flush(d->connection);
    d->dropContents();
}

QCoro::Task<> X11SelectionPasteboard::readContents(std::function<void(Contents&)> read)
{
    if (!d->connection) {
        read(Contents::nothing());
        co_return;
    }
    // Draining the queue may find that we have lost the selection, which clears `owning` before it
    // is tested below.
    const qint64 change = changeCount(); // takes in owner changes before our own contents are trusted
    if (d->owning) {
        Private::OwnContents own(*d);
        read(own);
        co_return;
    }
    // Nothing of this object is touched once the reader has answered: it may be gone by then.
    co_await d->reader->read(change, std::move(read));
}

// Replaces the contents and takes the selection, returning true only if the server names us as
// owner. If a type is listed twice the first entry wins. An empty list still takes the selection,
// offering no data.
bool X11SelectionPasteboard::write(const std::vector<std::pair<QString, QByteArray>>& representations)
{
    if (!d->connection)
        return false;
    // Waiting events belong to the previous contents, so they are handled before those are
    // dropped.
    d->processEvents();
    d->dropContents();
    for (const auto& [type, bytes] : representations) {
        if (d->ownBytes.contains(type))
            continue;
        d->ownTypes.append(type);
        d->ownBytes.insert(type, bytes);
        // Text is offered under several targets, as clients differ in which they ask for. STRING
        // stands for Latin-1, so that copy is converted and cannot carry characters outside it.
        if (type == stringType) {
            for (const QByteArray& name : {X11SelectionConnection::utf8Target, X11SelectionConnection::utf8MimeTarget,
                                           X11SelectionConnection::plainTarget})
                d->contents.emplace_back(d->atom(name), bytes);
            d->contents.emplace_back(XCB_ATOM_STRING, QString::fromUtf8(bytes).toLatin1());
        } else {
            d->contents.emplace_back(d->atom(type.toUtf8()), bytes);
        }
    }
    const xcb_timestamp_t time = d->serverTime();
    xcb_set_selection_owner(d->connection, d->window, d->selection, time);
    // Taking a selection has no reply, and the server silently ignores a time that is too old, so
    // asking for the owner is the only way to know.
    XcbPointer<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(d->connection, xcb_get_selection_owner(d->connection, d->selection), nullptr));
    if (!owner || owner->owner != d->window) {
        d->dropContents();
        return false;
    }
    // Requests that arrived since the change are still queued, as nothing is dispatched between
    // there and here. Both fields must be set before the queue is drained below, or those requests
    // would be refused.
    d->owning = true;
    d->ownedSince = time;
    // The notice of our own change came before the answer above: it is counted now, so the
    // caller that adopts the count after writing never takes its own write for a new copy.
    d->processEvents();
    return true;
}

} // namespace velmo

#include "moc_X11SelectionPasteboard.cpp"
