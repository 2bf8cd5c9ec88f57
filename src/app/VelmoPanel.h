#pragma once

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <optional>

namespace velmo {

class PanelEdgeGrip;
class ScreenGeometry;

// The floating panel that holds the dashboard: an undecorated tool window above ordinary
// windows and off the task bar, which the window manager may never maximise, minimise or
// close. Docked under the camera notch it hangs from the top edge of the screen; free, it
// moves when its background is dragged and resizes by its edges.
//
// Its frame is read and written in desktop coordinates (y up); this is where they meet the
// window system's.
class VelmoPanel : public QWidget {
    Q_OBJECT

public:
    explicit VelmoPanel(ScreenGeometry& screens, QWidget* parent = nullptr);
    ~VelmoPanel() override;

    ScreenGeometry& screens() const { return m_screens; }

    bool dockedToNotch() const { return m_dockedToNotch; }
    void setDockedToNotch(bool docked);

    // A free panel moves when the user drags its background and resizes by its edges.
    bool movableByBackground() const { return m_movableByBackground; }
    void setMovableByBackground(bool movable);
    // Whether the user moved the panel since it was last shown.
    bool movedByUser() const { return m_movedByUser; }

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

    // Shows the panel in front. Only an activating showing takes the keyboard: otherwise the
    // window manager is told not to focus the panel when it maps it, so the application the
    // user works in keeps the focus.
    void present(bool activate);

    // Where the user's drag from `edges` takes a window that was at `initial` when the drag
    // began, the pointer having moved by `delta`: the dragged edges follow the pointer, the
    // others stay, within the size limits. Window-system coordinates.
    static QRect resizedGeometry(const QRect& initial, Qt::Edges edges, QPoint delta, QSize minimum, QSize maximum);

Q_SIGNALS:
    // The panel stopped being the active window.
    void resignedKey();
    // The panel moved or changed its size.
    void frameChanged();
    // The window manager asked to close the panel (its close shortcut, for instance).
    void closeRequested();
    // Escape that no control of the panel took for itself (a title being edited, the search
    // sheet, a drag, a field's popup): the panel's own exit command.
    void exitCommand();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applySizeLimits(QSize windowSize);
    void layoutGrips();
    // The user's drag of the background (no edges) or of an edge grip.
    void beginUserDrag(Qt::Edges edges, QPoint globalPosition);
    void continueUserDrag(QPoint globalPosition);
    void endUserDrag();
    friend class PanelEdgeGrip;

    ScreenGeometry& m_screens;
    bool m_dockedToNotch = false;
    bool m_movableByBackground = true;
    bool m_movedByUser = false;
    // The drag in progress: the edges it resizes (none: a move), where the pointer and the
    // window were when it began.
    struct UserDrag {
        Qt::Edges edges;
        QPoint pointer;
        QRect geometry;
    };
    std::optional<UserDrag> m_userDrag;
    QSizeF m_minimumFrameSize{340, 170};
    QSizeF m_maximumFrameSize{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    QPointer<QWidget> m_content;
    // Left, right, top, bottom, then the four corners.
    std::array<PanelEdgeGrip*, 8> m_grips{};
};

} // namespace velmo
