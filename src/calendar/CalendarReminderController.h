#pragma once

#include "CalendarPinnedReminder.h"

#include <QObject>

#include <optional>

namespace velmo {

// Chooses the reminder shown at the notch. Until the calendar service is built this stand-in
// never has a reminder.
class CalendarReminderController : public QObject {
    Q_OBJECT
public:
    CalendarReminderController(bool hasService, const QString& stateFile, QObject* parent = nullptr)
        : QObject(parent), m_hasService(hasService), m_stateFile(stateFile) {}

    std::optional<CalendarPinnedReminder> current() const { return m_current; }

    virtual void start() {}
    virtual void refresh(bool force) {}
    // A change of the calendar connection: forget the reminders and wait for a refresh.
    virtual void connectionChanged(bool connected)
    {
        m_current.reset();
        Q_EMIT currentChanged();
        if (connected)
            refresh(true);
    }
    virtual void dismiss(const QString& id) {}
    virtual void shutdown() {}

Q_SIGNALS:
    void currentChanged();

protected:
    bool m_hasService;
    QString m_stateFile;
    std::optional<CalendarPinnedReminder> m_current;
};

} // namespace velmo
