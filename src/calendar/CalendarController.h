#pragma once

#include <QObject>

#include <functional>

namespace velmo {

class AppStore;

// The calendar view model. Until the calendar service is built this stand-in is a calendar
// that is never connected.
class CalendarController : public QObject {
    Q_OBJECT
public:
    CalendarController(AppStore& store, bool hasService, QObject* parent = nullptr)
        : QObject(parent)
        , m_store(store)
        , m_hasService(hasService)
    {}

    bool hasService() const { return m_hasService; }

    // Reloads when connected and idle, when forced or when the last load is older than 60 s.
    virtual void activate(bool /*force*/) {}
    // An event draft is open in the editor.
    virtual bool hasDraft() const { return false; }
    // The connection settings are shown.
    virtual bool showsConnectionSettings() const { return false; }
    virtual void cancelConnection() {}
    virtual void cancelLoad() {}

    std::function<void()> onConnected;
    std::function<void(bool)> onConnectionChanged;
    std::function<void()> onEventsChanged;

protected:
    AppStore& m_store;
    bool m_hasService;
};

} // namespace velmo
