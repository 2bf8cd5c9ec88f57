// velmo-selection-owner: "another application" on the X display for clipboard tests.
//
//   velmo-selection-owner [--selection NAME] [--chunk BYTES] [--stall | --silent] [--drip MS]
//                         TYPE=@FILE | TYPE=TEXT ...
//       owns the selection (CLIPBOARD unless named) with these targets and serves them,
//       transferring data larger than the chunk size in increments (INCR); prints "owned"
//       once it owns the selection and exits when another client takes it over or on SIGTERM.
//       --stall answers no request for data, only TARGETS; --silent answers nothing at all;
//       --drip waits MS milliseconds before each further increment.
//   velmo-selection-owner [--selection NAME] --read TARGET
//       prints the owner's data for the target (INCR included) and exits 0, or exits 1 when
//       the owner refuses or does not answer.
//
// Written on plain Xlib, apart from Velmo's own selection code, so each side checks the other.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Written by the signal handler and read by the loops, so it is a volatile sig_atomic_t, the type
// a handler may assign.
volatile sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

// One large answer under way. It keeps its own copy of the bytes, and `offset` counts those
// already sent. `asked` and `due` are set when the reader deletes the property, and `asked` is
// cleared again with each increment sent.
struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::string data;
    size_t offset = 0;
    // The reader asked for the next increment, which goes out at `due`.
    bool asked = false;
    std::chrono::steady_clock::time_point due;
};

struct Behaviour {
    size_t chunk = 64 * 1024;
    bool stall = false;
    bool silent = false;
    int drip = 0; // milliseconds before each further increment
};

Display* display = nullptr;
Window window = None;
Atom selection = None;

// Waits up to the timeout for an event the predicate accepts; other events go to `other`.
template <typename Match, typename Other>
bool waitFor(XEvent& event, int milliseconds, Match match, Other other)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Drains Xlib's queue before polling: events already read from the socket sit there, and
        // poll would not report them. XPending also flushes requests not yet sent. Because this
        // comes before the deadline check, a timeout of 0 still picks up waiting events.
        while (XPending(display)) {
            XNextEvent(display, &event);
            if (match(event))
                return true;
            other(event);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || stopRequested)
            return false;
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        // A signal interrupts poll, after which the loop comes back to the check of stopRequested
        // above.
        poll(&descriptor, 1, int(left.count()));
    }
}

// Gets a real server timestamp for claiming the selection: appending zero bytes changes nothing in
// the property but still raises a PropertyNotify that carries the time. The window must already
// select PropertyChangeMask, as main arranges. Without an event in two seconds it falls back to
// CurrentTime.
Time serverTime()
{
    const Atom stamp = XInternAtom(display, "VELMO_TEST_TIME", False);
    XChangeProperty(display, window, stamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    XEvent event;
    const bool got = waitFor(
        event, 2000, [&](const XEvent& e) { return e.type == PropertyNotify && e.xproperty.atom == stamp; },
        [](const XEvent&) {});
    return got ? event.xproperty.time : CurrentTime;
}

// Acts as the pasting application: asks the owner to convert the selection into a property on our
// window, then collects it whole or in increments. Output is printed only at the end, so a failed
// read (status 1) prints nothing.
int readTarget(const char* targetName)
{
    const Atom target = XInternAtom(display, targetName, False);
    const Atom property = XInternAtom(display, "VELMO_TEST_DATA", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    XConvertSelection(display, selection, target, property, window, CurrentTime);
    XFlush(display);
    XEvent event;
    if (!waitFor(
            event, 5000, [](const XEvent& e) { return e.type == SelectionNotify; }, [](const XEvent&) {}))
        return 1;
    // A notify without a property is a refusal; the X server sends the same when nobody owns the
    // selection.
    if (event.xselection.property == None)
        return 1;
    // Appends the property's contents to `out` and deletes the property. The deletion matters: it
    // tells an INCR owner that the piece was taken and the next may be written.
    const auto take = [&](std::string& out, Atom& type) {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 0x7fffffff / 4, True, AnyPropertyType, &actualType,
                               &format, &count, &remaining, &data)
            != Success)
            return false;
        type = actualType;
        const size_t unit = format == 32 ? sizeof(long) : size_t(format / 8);
        if (data && format == 32) {
            // Xlib hands 32-bit items back as longs: print them as 32-bit values.
            for (unsigned long i = 0; i < count; ++i) {
                // On a 64-bit system each item takes 8 bytes in memory, so three atoms arrive as
                // 24 bytes and leave as 12.
                const uint32_t value = uint32_t(reinterpret_cast<long*>(data)[i]);
                out.append(reinterpret_cast<const char*>(&value), 4);
            }
        } else if (data) {
            out.append(reinterpret_cast<const char*>(data), count * unit);
        }
        if (data)
            XFree(data);
        return true;
    };
    std::string out;
    Atom type = None;
    if (!take(out, type))
        return 1;
    // The first property only announced the transfer, and reading it has already deleted it, which
    // starts the owner. Its content is a size, not data, so it is dropped.
    if (type == incr) {
        out.clear();
        for (;;) {
            // Only a new value counts, since our own deletions raise PropertyNotify too. The 5 s
            // limit applies to each piece, not to the transfer as a whole.
            if (!waitFor(
                    event, 5000,
                    [&](const XEvent& e) {
                        return e.type == PropertyNotify && e.xproperty.atom == property
                               && e.xproperty.state == PropertyNewValue;
                    },
                    [](const XEvent&) {}))
                return 1;
            std::string piece;
            // This also replaces `type`, so after the loop it holds the type of the pieces instead
            // of INCR, and the check for atoms below works for both kinds of transfer.
            if (!take(piece, type))
                return 1;
            if (piece.empty())
                break;
            out += piece;
        }
    }
    if (type == XA_ATOM) {
        // TARGETS: one name a line.
        for (size_t i = 0; i + 4 <= out.size(); i += 4) {
            uint32_t atom = 0;
            std::memcpy(&atom, out.data() + i, 4);
            char* name = XGetAtomName(display, atom);
            if (name) {
                std::printf("%s\n", name);
                XFree(name);
            }
        }
    } else {
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    std::fflush(stdout);
    return 0;
}

// Claims the selection and serves requests until another client takes it or a signal arrives (0);
// returns 2 when the claim fails. Large answers run side by side in `transfers`, driven by the
// readers' property deletions, so one slow reader does not hold up the others.
int own(const std::map<std::string, std::string>& targets, const Behaviour& behaviour)
{
    const size_t chunk = behaviour.chunk;
    const Atom targetsAtom = XInternAtom(display, "TARGETS", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    // Points into `targets`, which must outlive this map; main holds it for the whole run.
    std::map<Atom, const std::string*> byAtom;
    for (const auto& [name, data] : targets)
        byAtom[XInternAtom(display, name.c_str(), False)] = &data;

    const Time since = serverTime();
    XSetSelectionOwner(display, selection, window, since);
    // The server ignores a claim whose time is older than the last change of owner and reports no
    // error, so asking back is the only way to know.
    if (XGetSelectionOwner(display, selection) != window)
        return 2;
    // Flushed at once because stdout to a pipe is buffered, and the parent process waits for this
    // line before it goes on.
    std::printf("owned\n");
    std::fflush(stdout);

    std::vector<Transfer> transfers;
    // Sends the increments whose time has come; a transfer ends with an empty one.
    const auto sendDue = [&] {
        const auto now = std::chrono::steady_clock::now();
        for (auto t = transfers.begin(); t != transfers.end();) {
            if (!t->asked || t->due > now) {
                ++t;
                continue;
            }
            // With 150000 bytes and a chunk of 65536 the counts are 65536, 65536, 18928 and then
            // 0. The final zero-length write is the end mark the reader waits for, and only then
            // is the transfer erased.
            const size_t count = std::min(chunk, t->data.size() - t->offset);
            XChangeProperty(display, t->requestor, t->property, t->type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(t->data.data() + t->offset), int(count));
            t->offset += count;
            t->asked = false;
            XFlush(display);
            if (count == 0) {
                XSelectInput(display, t->requestor, NoEventMask);
                t = transfers.erase(t);
            } else {
                ++t;
            }
        }
    };
    XEvent event;
    while (!stopRequested) {
        // Sleeps until the earliest increment due, at most 200 ms: one due in 30 ms gives 30, one
        // due in 500 ms gives 200, and an overdue one gives 0.
        int timeout = 200;
        for (const Transfer& t : transfers)
            if (t.asked)
                timeout = std::min<int>(
                    timeout, int(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                            t.due - std::chrono::steady_clock::now())
                                                            .count())));
        const bool got = waitFor(
            event, timeout, [](const XEvent&) { return true; }, [](const XEvent&) {});
        // Runs on a timeout as well as after an event, since a delayed increment comes due without
        // any event to announce it.
        sendDue();
        if (!got)
            continue;
        if (event.type == SelectionClear && event.xselectionclear.selection == selection)
            return 0;
        // The reader has taken a piece. Window and property together identify the transfer. The
        // deletion of the INCR announcement comes through here too, so the delay also precedes the
        // first increment.
        if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
            for (Transfer& t : transfers) {
                if (t.requestor != event.xproperty.window || t.property != event.xproperty.atom)
                    continue;
                t.asked = true;
                t.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(behaviour.drip);
            }
            sendDue();
            continue;
        }
        if (event.type != SelectionRequest || behaviour.silent)
            continue; // a silent owner never answers
        const XSelectionRequestEvent& request = event.xselectionrequest;
        // Older clients may leave the property unset; the convention is then to use the target's
        // atom as the property name.
        const Atom property = request.property == None ? request.target : request.property;
        bool served = false;
        if (request.target == targetsAtom) {
            std::vector<Atom> list{targetsAtom};
            for (const auto& [atom, _] : byAtom)
                list.push_back(atom);
            // Format 32 data is passed to Xlib as an array of longs, which is how Atom is stored,
            // so the list can go as it is.
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
            served = true;
        } else if (behaviour.stall) {
            // Skipping the notify altogether leaves the reader to its own timeout; a refusal would
            // answer it immediately.
            continue; // never answers
        } else if (const auto found = byAtom.find(request.target); found != byAtom.end()) {
            const std::string& data = *found->second;
            if (data.size() <= chunk) {
                XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
            } else {
                // Must come before the announcement is written, or the reader's deletion could go
                // unseen and the transfer would never start. Event masks are kept per client, so
                // the reader's own mask is unaffected.
                XSelectInput(display, request.requestor, PropertyChangeMask);
                const long size = long(data.size());
                XChangeProperty(display, request.requestor, property, incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                transfers.push_back(Transfer{request.requestor, property, request.target, data, 0, false, {}});
            }
            served = true;
        }
        XEvent reply = {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        // None tells the reader that the target is not offered.
        reply.xselection.property = served ? property : None;
        reply.xselection.time = request.time;
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
    }
    return 0;
}

} // namespace

// Exits with 0 on success, 1 when a read fails, and 2 for bad arguments, an unreadable file, no
// display or a failed claim.
int main(int argc, char** argv)
{
    std::string selectionName = "CLIPBOARD";
    std::string readName;
    Behaviour behaviour;
    std::map<std::string, std::string> targets;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--selection" && i + 1 < argc) {
            selectionName = argv[++i];
        } else if (argument == "--chunk" && i + 1 < argc) {
            // At least 1, because a chunk of 0 would make the first increment empty and so end the
            // transfer before any data.
            behaviour.chunk = std::max<size_t>(1, std::strtoul(argv[++i], nullptr, 10));
        } else if (argument == "--read" && i + 1 < argc) {
            readName = argv[++i];
        } else if (argument == "--stall") {
            behaviour.stall = true;
        } else if (argument == "--silent") {
            behaviour.silent = true;
        } else if (argument == "--drip" && i + 1 < argc) {
            behaviour.drip = std::max(0, std::atoi(argv[++i]));
        } else if (const size_t equals = argument.find('='); equals != std::string::npos && equals > 0) {
            // Splits at the first equals sign, so `text/plain=a=b` gives the value `a=b`. A value
            // starting with @ is taken as a file path, and a type given twice keeps the last
            // value.
            std::string value = argument.substr(equals + 1);
            if (!value.empty() && value[0] == '@') {
                std::ifstream file(value.substr(1), std::ios::binary);
                if (!file) {
                    std::fprintf(stderr, "cannot read %s\n", value.c_str() + 1);
                    return 2;
                }
                value.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            }
            targets[argument.substr(0, equals)] = value;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--selection NAME] [--chunk BYTES] [--stall | --silent] [--drip MS] "
                         "TYPE=@FILE|TYPE=TEXT ...\n"
                         "       %s [--selection NAME] --read TARGET\n",
                         argv[0], argv[0]);
            return 2;
        }
    }
    signal(SIGTERM, requestStop);
    signal(SIGINT, requestStop);
    // A busy server may reset a new connection: a few tries.
    for (int attempt = 0; attempt < 5 && !display; ++attempt) {
        if (attempt > 0)
            usleep(20000);
        display = XOpenDisplay(nullptr);
    }
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    // Never mapped: it exists to own the selection and to receive properties.
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Both serverTime and the incremental read wait for PropertyNotify on this window.
    XSelectInput(display, window, PropertyChangeMask);
    selection = XInternAtom(display, selectionName.c_str(), False);
    const int status = readName.empty() ? own(targets, behaviour) : readTarget(readName.c_str());
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return status;
}
