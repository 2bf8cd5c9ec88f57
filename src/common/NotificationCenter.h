#pragma once

#include <QObject>
#include <QString>

namespace velmo {

// In-application notifications: a name and the object that posted it. Observers connect to
// `posted` and filter by name.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& defaultCenter();

    void post(const QString& name, QObject* sender = nullptr) { Q_EMIT posted(name, sender); }

Q_SIGNALS:
    void posted(const QString& name, QObject* sender);
};

} // namespace velmo
