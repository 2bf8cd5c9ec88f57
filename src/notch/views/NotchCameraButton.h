#pragma once

#include <QAbstractButton>

namespace velmo {

// The camera housing's part of the strip: black, and a click shows or hides the pinned tasks.
class NotchCameraButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit NotchCameraButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmo
