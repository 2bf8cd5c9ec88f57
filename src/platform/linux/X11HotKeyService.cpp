/*
 * Turns key combinations into grabs on the root window and reports matching presses through the
 * pressed signal. Registration opens the connection on demand, translates key and modifiers into a
 * keycode and a mask, and records the grab only once the server has accepted its lock variants.
 * Events are read from two triggers, the socket notifier and a zero-delay timer, which both end in
 * readEvents; there m_held filters out repeats and m_grabs gives the identifier. The modifier
 * masks must be read before anything is grabbed, since grabbing and matching both use them.
 */
#include "X11HotKeyService.h"

#include <QSocketNotifier>
#include <QTimer>

#include "X11ErrorTrap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <optional>

namespace velmo {

namespace {

// Letters and digits are consecutive in both Qt's and X's numbering, so an offset is enough: Key_C
// is Key_A + 2 and gives XK_a + 2, the keysym of c. Keys outside these ranges and Space give
// nullopt, which makes registration fail.
std::optional<KeySym> keysymFor(Qt::Key key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return KeySym(XK_a + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return KeySym(XK_0 + (key - Qt::Key_0));
    if (key == Qt::Key_Space)
        return KeySym(XK_space);
    return std::nullopt;
}

// Presses of the same key closer together than this are the keyboard's auto-repeat, even if
// the release between them was never seen.
constexpr unsigned long repeatWindowMilliseconds = 500;

} // namespace

X11HotKeyService::X11HotKeyService(QByteArray displayName, QObject* parent)
    : HotKeyService(parent)
    , m_displayName(std::move(displayName))
{}

X11HotKeyService::~X11HotKeyService()
{
    // The notifier watches the connection's socket, so it goes before the connection is closed.
    delete m_notifier;
    if (m_display) {
        for (const Grab& grab : m_grabs)
            grabVariants(grab.keycode, grab.modifiers, false);
        XCloseDisplay(m_display);
    }
}

bool X11HotKeyService::open()
{
    // Only the first call tries to connect; after a failure each later registration is refused
    // here.
    if (m_opened)
        return m_display != nullptr;
    m_opened = true;
    m_display = XOpenDisplay(m_displayName.isEmpty() ? nullptr : m_displayName.constData());
    if (!m_display)
        return false;
    // Held keys then arrive as repeated presses without releases in between.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(m_display, True, &supported);
    readModifierMasks();
    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
    return true;
}

void X11HotKeyService::readModifierMasks()
{
    // Alt, Super and Num Lock sit on whichever modifier the keyboard map puts them.
    m_altMask = Mod1Mask;
    // The Alt and Super values are fallbacks that stay when the keyboard map doesn't mention those
    // keys.
    m_superMask = Mod4Mask;
    m_numLockMask = Mod2Mask;
    XModifierKeymap* map = XGetModifierMapping(m_display);
    if (!map)
        return;
    const KeyCode alt = XKeysymToKeycode(m_display, XK_Alt_L);
    const KeyCode super = XKeysymToKeycode(m_display, XK_Super_L);
    const KeyCode numLock = XKeysymToKeycode(m_display, XK_Num_Lock);
    bool altFound = false;
    bool superFound = false;
    bool numLockFound = false;
    for (int modifier = Mod1MapIndex; modifier <= Mod5MapIndex; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            // The table has one row of max_keypermod keycodes per modifier. With 2 per row, Mod4
            // (index 6) takes entries 12 and 13, and its mask is 1 << 6, which equals Mod4Mask.
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + k];
            // Zero marks an unused slot; skipping it also keeps a keysym that has no keycode,
            // looked up as 0, from matching.
            if (code == 0)
                continue;
            const unsigned mask = 1u << modifier;
            if (code == alt && !altFound) {
                m_altMask = mask;
                altFound = true;
            }
            if (code == super && !superFound) {
                m_superMask = mask;
                superFound = true;
            }
            if (code == numLock && !numLockFound) {
                m_numLockMask = mask;
                numLockFound = true;
            }
        }
    }
    // Num Lock gets no fallback: with a mask of 0, grabVariants leaves out its variants.
    if (!numLockFound)
        m_numLockMask = 0;
    XFreeModifiermap(map);
}

void X11HotKeyService::grabVariants(unsigned keycode, unsigned modifiers, bool grab)
{
    const Window root = DefaultRootWindow(m_display);
    // A grab matches the modifier state exactly, so each lock state needs its own: four grabs with
    // Num Lock mapped, two without.
    std::vector<unsigned> locks = {0, LockMask};
    if (m_numLockMask != 0) {
        locks.push_back(m_numLockMask);
        locks.push_back(LockMask | m_numLockMask);
    }
    for (unsigned lock : locks) {
        if (grab)
            XGrabKey(m_display, int(keycode), modifiers | lock, root, False, GrabModeAsync, GrabModeAsync);
        else
            XUngrabKey(m_display, int(keycode), modifiers | lock, root);
    }
}

bool X11HotKeyService::registerHotKey(HotKeyID id, const HotKeyCombination& combination)
{
    for (const Grab& grab : m_grabs)
        if (grab.id == id)
            return false;
    if (!open())
        return false;
    const std::optional<KeySym> keysym = keysymFor(combination.key);
    if (!keysym)
        return false;
    const KeyCode keycode = XKeysymToKeycode(m_display, *keysym);
    if (keycode == 0)
        return false;
    unsigned modifiers = 0;
    if (combination.modifiers & Qt::ShiftModifier)
        modifiers |= ShiftMask;
    if (combination.modifiers & Qt::ControlModifier)
        modifiers |= ControlMask;
    if (combination.modifiers & Qt::AltModifier)
        modifiers |= m_altMask;
    if (combination.modifiers & Qt::MetaModifier)
        modifiers |= m_superMask;

    bool refused = false;
    {
        // XGrabKey returns before the server has judged it, so a refusal shows only when failed()
        // synchronises. The trap must also outlive the grabs being given back below.
        X11ErrorTrap trap(m_display);
        grabVariants(keycode, modifiers, true);
        refused = trap.failed();
        if (refused) {
            // Whatever variants were granted are given back; another client's grabs stay.
            grabVariants(keycode, modifiers, false);
        }
    }
    scheduleRead();
    if (refused)
        return false;
    m_grabs.push_back({id, keycode, modifiers});
    return true;
}

void X11HotKeyService::unregisterHotKey(HotKeyID id)
{
    for (auto it = m_grabs.begin(); it != m_grabs.end(); ++it) {
        if (it->id == id) {
            const Grab grab = *it;
            m_grabs.erase(it);
            X11ErrorTrap trap(m_display);
            grabVariants(grab.keycode, grab.modifiers, false);
            // Forgetting the key keeps a press soon after a new registration from counting as a
            // repeat of the old one.
            m_held.remove(grab.keycode);
            break;
        }
    }
    scheduleRead();
}

void X11HotKeyService::scheduleRead()
{
    // Synchronising with the server may have queued events in Xlib that the socket will
    // never announce again.
    if (m_readScheduled || !m_display)
        return;
    m_readScheduled = true;
    // Reading from the event loop keeps pressed from being emitted while registerHotKey or
    // unregisterHotKey is still running.
    QTimer::singleShot(0, this, [this] {
        m_readScheduled = false;
        readEvents();
    });
}

void X11HotKeyService::readEvents()
{
    if (!m_display)
        return;
    // Caps Lock and Num Lock are masked out here, so a press through any lock variant compares
    // equal to the modifiers stored in m_grabs.
    const unsigned relevant = ShiftMask | ControlMask | m_altMask | m_superMask;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == KeyRelease) {
            m_held.remove(event.xkey.keycode);
            continue;
        }
        if (event.type != KeyPress)
            continue;
        const unsigned keycode = event.xkey.keycode;
        const unsigned modifiers = event.xkey.state & relevant;
        const auto held = m_held.constFind(keycode);
        // Each press is measured against the one before it, repeats included: presses at 1000,
        // 1400 and 1800 ms report only the first, while one at 2300 ms is new, being 500 ms after
        // the last.
        const bool repeat = held != m_held.cend() && event.xkey.time - held.value() < repeatWindowMilliseconds;
        m_held.insert(keycode, event.xkey.time);
        if (repeat)
            continue;
        std::optional<HotKeyID> hit;
        for (const Grab& grab : m_grabs)
            if (grab.keycode == keycode && grab.modifiers == modifiers)
                hit = grab.id;
        // The identifier was copied out and the search is over, so a slot that changes m_grabs
        // doesn't disturb the loop.
        if (hit)
            Q_EMIT pressed(*hit);
    }
}

} // namespace velmo

#include "moc_X11HotKeyService.cpp"
