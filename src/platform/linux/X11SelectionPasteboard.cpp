#include "X11SelectionPasteboard.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace velmo {

namespace {

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbPointer = std::unique_ptr<T, FreeDeleter>;
using XcbEvent = XcbPointer<xcb_generic_event_t>;

constexpr int defaultReplyTimeout = 2000;
// A reader of an incremental transfer that stops asking is given up on after this long.
constexpr int transferTimeout = 10000;
constexpr qsizetype largestChunk = 256 * 1024;
constexpr int maximumTargets = 256;
constexpr size_t maximumTransfers = 16;
constexpr int connectAttempts = 5;

// Targets that stand for text; read in this order of preference.
const QByteArray utf8MimeTarget = "text/plain;charset=utf-8";
const QByteArray utf8Target = "UTF8_STRING";
const QByteArray plainTarget = "text/plain";
const QByteArray latin1Target = "STRING";

bool isTextTarget(const QByteArray& name)
{
    return name == utf8MimeTarget || name == utf8Target || name == plainTarget || name == latin1Target || name == "TEXT"
           || name == "COMPOUND_TEXT";
}

// Selection plumbing, not contents.
bool isProtocolTarget(const QByteArray& name)
{
    return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" || name == "SAVE_TARGETS" || name == "DELETE"
           || name == "INSERT_SELECTION" || name == "INSERT_PROPERTY";
}

uint8_t eventType(const xcb_generic_event_t* event)
{
    return event->response_type & 0x7f;
}

} // namespace

std::shared_ptr<Pasteboard> Pasteboard::named(const QString& name)
{
    return std::make_shared<X11SelectionPasteboard>(name);
}

struct X11SelectionPasteboard::Private {
    struct Transfer {
        xcb_window_t requestor = XCB_NONE;
        xcb_atom_t property = XCB_NONE;
        xcb_atom_t type = XCB_NONE;
        QByteArray data;
        qsizetype offset = 0;
        QDeadlineTimer deadline;
    };

    // What the current owner offers, read once per change.
    struct Offer {
        QStringList types;
        QHash<QByteArray, xcb_atom_t> targets; // by target name
    };

    QByteArray selectionName;
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_NONE;
    xcb_atom_t selection = XCB_NONE;
    xcb_atom_t targetsAtom = XCB_NONE;
    xcb_atom_t timestampAtom = XCB_NONE;
    xcb_atom_t incrAtom = XCB_NONE;
    xcb_atom_t dataAtom = XCB_NONE;
    xcb_atom_t timeAtom = XCB_NONE;
    int dataGeneration = 0;
    uint8_t xfixesFirstEvent = 0;
    bool watching = false;
    xcb_window_t lastOwner = XCB_NONE;
    qint64 changeCount = 0;
    int replyTimeout = defaultReplyTimeout;
    qsizetype chunkSize = 4096;

    bool owning = false;
    xcb_timestamp_t ownedSince = XCB_CURRENT_TIME;
    std::vector<std::pair<xcb_atom_t, QByteArray>> contents; // served targets
    QStringList ownTypes;
    QHash<QString, QByteArray> ownBytes;
    std::vector<Transfer> transfers;

    qint64 offerCount = -1;
    Offer offer;

    QHash<QByteArray, xcb_atom_t> atoms;
    QHash<xcb_atom_t, QByteArray> names;
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer transferTimer;

    ~Private()
    {
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
    }

    bool connect(const QByteArray& displayName);
    xcb_atom_t atom(const QByteArray& name);
    QList<QByteArray> atomNames(const QList<xcb_atom_t>& list);
    void processEvents();
    void dispatch(xcb_generic_event_t* event);
    XcbEvent waitFor(const std::function<bool(xcb_generic_event_t*)>& match, int milliseconds);
    void serve(const xcb_selection_request_event_t& request);
    bool sendData(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, const QByteArray& bytes);
    void continueTransfer(xcb_window_t requestor, xcb_atom_t property);
    void endTransfer(std::vector<Transfer>::iterator transfer);
    void pruneTransfers();
    xcb_timestamp_t serverTime();
    XcbPointer<xcb_get_property_reply_t> takeProperty(xcb_atom_t property);
    std::optional<QByteArray> convert(xcb_atom_t target);
    std::optional<QByteArray> readIncrementally(xcb_atom_t property);
    void abandonDataProperty();
    const Offer& currentOffer();
    void dropContents();
};

bool X11SelectionPasteboard::Private::connect(const QByteArray& displayName)
{
    int screenNumber = 0;
    connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    // A server that is busy accepting others can reset a new connection: a few tries.
    for (int attempt = 1; xcb_connection_has_error(connection) && attempt < connectAttempts; ++attempt) {
        xcb_disconnect(connection);
        QThread::msleep(20);
        connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    }
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        connection = nullptr;
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 1; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;

    window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    selection = atom(selectionName);
    targetsAtom = atom("TARGETS");
    timestampAtom = atom("TIMESTAMP");
    incrAtom = atom("INCR");
    dataAtom = atom("VELMO_SELECTION_DATA");
    timeAtom = atom("VELMO_SELECTION_TIME");

    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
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
    const qsizetype requestBytes = qsizetype(xcb_get_maximum_request_length(connection)) * 4;
    chunkSize = std::clamp<qsizetype>(requestBytes - 1024, 4096, largestChunk);
    xcb_flush(connection);
    return !xcb_connection_has_error(connection);
}

xcb_atom_t X11SelectionPasteboard::Private::atom(const QByteArray& name)
{
    const auto known = atoms.constFind(name);
    if (known != atoms.cend())
        return *known;
    XcbPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr));
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_NONE);
    if (value != XCB_NONE) {
        atoms.insert(name, value);
        names.insert(value, name);
    }
    return value;
}

QList<QByteArray> X11SelectionPasteboard::Private::atomNames(const QList<xcb_atom_t>& list)
{
    // Unknown names are asked for together, one round trip for all of them.
    std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> asked;
    for (const xcb_atom_t a : list)
        if (!names.contains(a) && std::none_of(asked.begin(), asked.end(), [a](const auto& p) { return p.first == a; }))
            asked.emplace_back(a, xcb_get_atom_name(connection, a));
    for (const auto& [a, cookie] : asked) {
        XcbPointer<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(connection, cookie, nullptr));
        if (reply) {
            const QByteArray name(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
            names.insert(a, name);
            atoms.insert(name, a);
        }
    }
    QList<QByteArray> result;
    for (const xcb_atom_t a : list)
        result.append(names.value(a));
    return result;
}

void X11SelectionPasteboard::Private::processEvents()
{
    if (!connection)
        return;
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection)) {
        XcbEvent event(raw);
        dispatch(raw);
    }
    pruneTransfers();
}

void X11SelectionPasteboard::Private::dispatch(xcb_generic_event_t* event)
{
    const uint8_t type = eventType(event);
    if (type == 0)
        return; // the error of a request sent to a window that has gone away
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
        if (clear->selection == selection && clear->owner == window && owning && clear->time >= ownedSince)
            dropContents();
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (property->state == XCB_PROPERTY_DELETE)
            continueTransfer(property->window, property->atom);
        break;
    }
    default: break;
    }
}

XcbEvent X11SelectionPasteboard::Private::waitFor(const std::function<bool(xcb_generic_event_t*)>& match,
                                                  int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    for (;;) {
        // Events read along with replies wait in xcb's queue, out of the socket's sight.
        while (xcb_generic_event_t* raw = xcb_poll_for_event(connection)) {
            XcbEvent event(raw);
            if (match(raw))
                return event;
            dispatch(raw);
        }
        if (xcb_connection_has_error(connection))
            return {};
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return {};
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&descriptor, 1, int(std::clamp<qint64>(left, 1, milliseconds)));
    }
}

void X11SelectionPasteboard::Private::serve(const xcb_selection_request_event_t& request)
{
    // Obsolete clients name no property: the target's name stands for it.
    const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
    bool served = false;
    if (request.selection == selection && owning && request.owner == window
        && (request.time == XCB_CURRENT_TIME || request.time >= ownedSince)) {
        if (request.target == targetsAtom) {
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
    notify.property = served ? property : xcb_atom_t(XCB_NONE);
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(connection);
}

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
    xcb_change_window_attributes(connection, requestor, XCB_CW_EVENT_MASK, &events);
    const uint32_t size = uint32_t(bytes.size());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, incrAtom, 32, 1, &size);
    transfers.push_back(Transfer{requestor, property, type, bytes, 0, QDeadlineTimer(transferTimeout)});
    transferTimer.start(transferTimeout);
    return true;
}

void X11SelectionPasteboard::Private::continueTransfer(xcb_window_t requestor, xcb_atom_t property)
{
    const auto transfer = std::find_if(transfers.begin(), transfers.end(), [&](const Transfer& t) {
        return t.requestor == requestor && t.property == property;
    });
    if (transfer == transfers.end())
        return;
    const qsizetype count = std::min(chunkSize, transfer->data.size() - transfer->offset);
    // The last piece is an empty one.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, transfer->type, 8, uint32_t(count),
                        transfer->data.constData() + transfer->offset);
    transfer->offset += count;
    transfer->deadline = QDeadlineTimer(transferTimeout);
    if (count == 0)
        endTransfer(transfer);
    xcb_flush(connection);
}

void X11SelectionPasteboard::Private::endTransfer(std::vector<Transfer>::iterator transfer)
{
    const xcb_window_t requestor = transfer->requestor;
    transfers.erase(transfer);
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
            const auto index = transfer - transfers.begin();
            endTransfer(transfer);
            transfer = transfers.begin() + index;
        } else {
            ++transfer;
        }
    }
}

xcb_timestamp_t X11SelectionPasteboard::Private::serverTime()
{
    // Appending nothing to a property of our own window: the notice carries the server's time.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, timeAtom, XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(connection);
    const XcbEvent event = waitFor(
        [&](xcb_generic_event_t* e) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            return eventType(e) == XCB_PROPERTY_NOTIFY && notify->window == window && notify->atom == timeAtom;
        },
        replyTimeout);
    return event ? reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time
                 : xcb_timestamp_t(XCB_CURRENT_TIME);
}

XcbPointer<xcb_get_property_reply_t> X11SelectionPasteboard::Private::takeProperty(xcb_atom_t property)
{
    const uint32_t longs = uint32_t((maximumReadBytes + 1 + 3) / 4);
    return XcbPointer<xcb_get_property_reply_t>(xcb_get_property_reply(
        connection, xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
}

void X11SelectionPasteboard::Private::abandonDataProperty()
{
    // An owner still busy with the old property must not write into the next answer.
    xcb_delete_property(connection, window, dataAtom);
    dataAtom = atom("VELMO_SELECTION_DATA_" + QByteArray::number(++dataGeneration));
    xcb_flush(connection);
}

std::optional<QByteArray> X11SelectionPasteboard::Private::convert(xcb_atom_t target)
{
    if (!connection || target == XCB_NONE)
        return std::nullopt;
    xcb_delete_property(connection, window, dataAtom);
    xcb_convert_selection(connection, window, selection, target, dataAtom, XCB_CURRENT_TIME);
    xcb_flush(connection);
    const XcbEvent event = waitFor(
        [&](xcb_generic_event_t* e) {
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
            return eventType(e) == XCB_SELECTION_NOTIFY && notify->requestor == window && notify->selection == selection
                   && notify->target == target && (notify->property == dataAtom || notify->property == XCB_NONE);
        },
        replyTimeout);
    if (!event) {
        abandonDataProperty();
        return std::nullopt;
    }
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property == XCB_NONE)
        return std::nullopt;
    const XcbPointer<xcb_get_property_reply_t> reply = takeProperty(dataAtom);
    if (!reply)
        return std::nullopt;
    if (reply->type == incrAtom)
        return readIncrementally(dataAtom);
    const int length = xcb_get_property_value_length(reply.get());
    QByteArray bytes(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     std::min<qsizetype>(length, maximumReadBytes + 1));
    if (reply->bytes_after > 0) {
        // More than any reader keeps: enough has been read to tell.
        xcb_delete_property(connection, window, dataAtom);
        xcb_flush(connection);
    }
    return bytes;
}

std::optional<QByteArray> X11SelectionPasteboard::Private::readIncrementally(xcb_atom_t property)
{
    // The INCR announcement was deleted as it was read, which asks for the first piece.
    xcb_flush(connection);
    QByteArray bytes;
    for (;;) {
        const XcbEvent event = waitFor(
            [&](xcb_generic_event_t* e) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                return eventType(e) == XCB_PROPERTY_NOTIFY && notify->window == window && notify->atom == property
                       && notify->state == XCB_PROPERTY_NEW_VALUE;
            },
            replyTimeout);
        if (!event) {
            abandonDataProperty();
            return std::nullopt;
        }
        const XcbPointer<xcb_get_property_reply_t> reply = takeProperty(property);
        xcb_flush(connection);
        if (!reply) {
            abandonDataProperty();
            return std::nullopt;
        }
        const int length = xcb_get_property_value_length(reply.get());
        if (length == 0)
            return bytes;
        const qsizetype room = maximumReadBytes + 1 - bytes.size();
        bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), std::min<qsizetype>(length, room));
        if (bytes.size() > maximumReadBytes) {
            abandonDataProperty();
            return bytes;
        }
    }
}

const X11SelectionPasteboard::Private::Offer& X11SelectionPasteboard::Private::currentOffer()
{
    // Without XFixes a change may go unseen, so the offer is asked for every time.
    if (watching && offerCount == changeCount)
        return offer;
    offer = Offer();
    offerCount = changeCount;
    const std::optional<QByteArray> bytes = convert(targetsAtom);
    if (!bytes)
        return offer;
    QList<xcb_atom_t> list;
    const auto* values = reinterpret_cast<const uint32_t*>(bytes->constData());
    for (qsizetype i = 0; i < std::min<qsizetype>(bytes->size() / 4, maximumTargets); ++i)
        list.append(values[i]);
    const QList<QByteArray> targetNames = atomNames(list);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QByteArray& name = targetNames[i];
        if (name.isEmpty() || isProtocolTarget(name))
            continue;
        offer.targets.insert(name, list[i]);
        const QString type = isTextTarget(name) ? stringType : QString::fromUtf8(name);
        if (!offer.types.contains(type))
            offer.types.append(type);
    }
    return offer;
}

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
    if (!d->connect(displayName)) {
        if (d->connection)
            xcb_disconnect(d->connection);
        d->connection = nullptr;
        return;
    }
    d->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(d->connection), QSocketNotifier::Read);
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] { d->processEvents(); });
    d->transferTimer.setSingleShot(true);
    QObject::connect(&d->transferTimer, &QTimer::timeout, this, [this] { d->processEvents(); });
}

X11SelectionPasteboard::~X11SelectionPasteboard() = default;

bool X11SelectionPasteboard::isConnected() const
{
    return d->connection && !xcb_connection_has_error(d->connection);
}

void X11SelectionPasteboard::setReplyTimeout(int milliseconds)
{
    d->replyTimeout = std::max(milliseconds, 1);
}

qint64 X11SelectionPasteboard::changeCount()
{
    if (!d->connection)
        return 0;
    d->processEvents();
    if (!d->watching) {
        XcbPointer<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
            d->connection, xcb_get_selection_owner(d->connection, d->selection), nullptr));
        const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_NONE);
        if (owner != d->lastOwner) {
            d->lastOwner = owner;
            ++d->changeCount;
        }
    }
    return d->changeCount;
}

void X11SelectionPasteboard::clearContents()
{
    if (!d->connection || !d->owning)
        return;
    xcb_set_selection_owner(d->connection, XCB_NONE, d->selection, d->ownedSince);
    xcb_flush(d->connection);
    d->dropContents();
}

QStringList X11SelectionPasteboard::offeredTypes()
{
    if (!d->connection)
        return {};
    changeCount(); // takes in owner changes before the cached offer is trusted
    if (d->owning)
        return d->ownTypes;
    return d->currentOffer().types;
}

std::optional<QByteArray> X11SelectionPasteboard::read(const QString& mimeType)
{
    if (!d->connection)
        return std::nullopt;
    if (mimeType == stringType) {
        const std::optional<QString> text = readText();
        return text ? std::optional<QByteArray>(text->toUtf8()) : std::nullopt;
    }
    if (d->owning) {
        const auto found = d->ownBytes.constFind(mimeType);
        return found != d->ownBytes.cend() ? std::optional<QByteArray>(*found) : std::nullopt;
    }
    const xcb_atom_t target = d->currentOffer().targets.value(mimeType.toUtf8(), XCB_NONE);
    return d->convert(target);
}

std::optional<QString> X11SelectionPasteboard::readText()
{
    if (!d->connection)
        return std::nullopt;
    if (d->owning) {
        const auto found = d->ownBytes.constFind(stringType);
        return found != d->ownBytes.cend() ? std::optional<QString>(QString::fromUtf8(*found)) : std::nullopt;
    }
    const Private::Offer& offer = d->currentOffer();
    for (const QByteArray& name : {utf8MimeTarget, utf8Target, plainTarget}) {
        if (const xcb_atom_t target = offer.targets.value(name, XCB_NONE); target != XCB_NONE) {
            const std::optional<QByteArray> bytes = d->convert(target);
            return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
        }
    }
    if (const xcb_atom_t target = offer.targets.value(latin1Target, XCB_NONE); target != XCB_NONE) {
        const std::optional<QByteArray> bytes = d->convert(target);
        return bytes ? std::optional<QString>(QString::fromLatin1(*bytes)) : std::nullopt;
    }
    return std::nullopt;
}

bool X11SelectionPasteboard::write(const std::vector<std::pair<QString, QByteArray>>& representations)
{
    if (!d->connection)
        return false;
    d->processEvents();
    d->dropContents();
    for (const auto& [type, bytes] : representations) {
        if (d->ownBytes.contains(type))
            continue;
        d->ownTypes.append(type);
        d->ownBytes.insert(type, bytes);
        if (type == stringType) {
            for (const QByteArray& name : {utf8Target, utf8MimeTarget, plainTarget})
                d->contents.emplace_back(d->atom(name), bytes);
            d->contents.emplace_back(XCB_ATOM_STRING, QString::fromUtf8(bytes).toLatin1());
        } else {
            d->contents.emplace_back(d->atom(type.toUtf8()), bytes);
        }
    }
    const xcb_timestamp_t time = d->serverTime();
    xcb_set_selection_owner(d->connection, d->window, d->selection, time);
    XcbPointer<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(d->connection, xcb_get_selection_owner(d->connection, d->selection), nullptr));
    if (!owner || owner->owner != d->window) {
        d->dropContents();
        return false;
    }
    d->owning = true;
    d->ownedSince = time;
    // The notice of our own change came before the answer above: it is counted now, so the
    // caller that adopts the count after writing never takes its own write for a new copy.
    d->processEvents();
    return true;
}

} // namespace velmo
