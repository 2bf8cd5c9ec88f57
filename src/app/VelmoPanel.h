#pragma once

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace velmo {

class ScreenGeometry;

// The floating panel that holds the dashboard. Docked under the camera notch it is a
// frameless tool window above everything else, hanging from the top edge of the screen; free,
// it is an ordinary floating tool window. Tool windows stay off the task bar.
//
// Its frame is read and written in desktop coordinates (y up); this is where they meet the
// window system's.
class VelmoPanel : public QWidget {
    Q_OBJECT

public:
    explicit VelmoPanel(ScreenGeometry& screens, QWidget* parent = nullptr);

    ScreenGeometry& screens() const { return m_screens; }

    bool dockedToNotch() const { return m_dockedToNotch; }
    // Chooses the window kind for the next showing; the panel is hidden when it changes.
    void setDockedToNotch(bool docked);

    QRectF frame() const;
    // Moves and resizes the panel; nothing happens when the window's geometry would not change.
    void setFrame(const QRectF& frame);

    // The size limits for the user's own resizing. The window itself is never held bigger
    // or smaller than the frame the panel is given.
    QSizeF minimumFrameSize() const { return m_minimumFrameSize; }
    void setMinimumFrameSize(QSizeF size);
    QSizeF maximumFrameSize() const { return m_maximumFrameSize; }
    void setMaximumFrameSize(QSizeF size);

    void setContentView(QWidget* content);
    QWidget* contentView() const { return m_content; }

    // Shows the panel in front; only an activating showing takes the keyboard.
    void present(bool activate);

Q_SIGNALS:
    // The panel stopped being the active window.
    void resignedKey();
    // Escape that no control of the panel took for itself (a title being edited, the search
    // sheet, a drag, a field's popup): the panel's own exit command.
    void exitCommand();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applySizeLimits(QSize windowSize);
    static Qt::WindowFlags flagsFor(bool docked);

    ScreenGeometry& m_screens;
    bool m_dockedToNotch = false;
    QSizeF m_minimumFrameSize{340, 170};
    QSizeF m_maximumFrameSize{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    QPointer<QWidget> m_content;
};

} // namespace velmo
