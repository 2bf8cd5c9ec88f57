#pragma once

#include <QObject>

class QScreen;

namespace velmo {

// Tells when the arrangement of screens changed: a screen came or went, the primary screen
// changed, or a screen's geometry or available geometry moved. A burst of Qt's notifications
// for one change (a removed screen also moves the others' geometry) becomes one
// screensChanged(), delivered from the event loop once Qt has finished updating its screens.
// Without a QGuiApplication there are no screens and nothing is ever emitted.
class ScreenEvents : public QObject {
    Q_OBJECT
public:
    explicit ScreenEvents(QObject* parent = nullptr);

Q_SIGNALS:
    void screensChanged();

private:
    void watch(QScreen* screen);
    void noteChange();

    bool m_pending = false;
};

} // namespace velmo
