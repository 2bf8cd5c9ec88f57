#pragma once

#include "platform/PointerHooks.h"

#include <map>

namespace velmo::test {

// The Studio's pointer hooks as a test scripts them: displays, the pointer, the cursor shape,
// and button events delivered when the test says so.
class FakePointerHooks final : public PointerHooks {
public:
    QList<QRectF> screens{QRectF(0, 0, 1920, 1080)};
    QPointF location{0, 0};
    std::optional<SystemCursorImage> cursor;
    // The frames of windows by id, as windowFrames() reports the shown ones.
    std::map<quint64, QRectF> windows;

    std::optional<Token> install(EventMask mask, Handler handler) override
    {
        const Token token = m_next++;
        m_installed.emplace(token, std::make_pair(mask, std::move(handler)));
        return token;
    }
    void remove(Token token) override { m_installed.erase(token); }
    QList<QRectF> screenFrames() override { return screens; }
    QPointF mouseLocation() override { return location; }
    std::optional<SystemCursorImage> currentCursor() override { return cursor; }
    QList<QRectF> windowFrames(const std::vector<quint64>& ids) override
    {
        QList<QRectF> frames;
        for (const quint64 id : ids)
            if (const auto found = windows.find(id); found != windows.end())
                frames.append(found->second);
        return frames;
    }

    int installedCount() const { return int(m_installed.size()); }

    // Delivers a button event to the handlers that asked for its kind.
    void send(PointerButtonEvent::Type type, int clickCount = 1)
    {
        send(PointerButtonEvent{type, clickCount});
    }
    void send(const PointerButtonEvent& event)
    {
        const PointerButtonEvent::Type type = event.type;
        const EventKind kind = type == PointerButtonEvent::Type::leftDown ? leftDown
                               : type == PointerButtonEvent::Type::leftUp ? leftUp
                                                                          : rightDown;
        const auto installed = m_installed;
        for (const auto& [token, entry] : installed)
            if (entry.first.testFlag(kind))
                entry.second(event);
    }
    void changeScreens() { Q_EMIT screenParametersChanged(); }

private:
    std::map<Token, std::pair<EventMask, Handler>> m_installed;
    Token m_next = 1;
};

} // namespace velmo::test
