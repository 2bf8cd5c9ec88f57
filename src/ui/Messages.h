#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace velmo {

// The dashboard's transient message line, with an Undo for the last action that offers one.
class Messages : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<QString> message() const = 0;
    virtual bool undoAvailable() const = 0;
    virtual void notify(const QString& text) = 0;
    // Shows `text` and keeps `undo` until the message goes.
    virtual void notifyUndo(const QString& text, std::function<void()> undo) = 0;
    virtual void undoLastAction() = 0;

Q_SIGNALS:
    void messageChanged();
    void undoAvailableChanged();
};

} // namespace velmo
