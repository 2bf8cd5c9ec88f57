#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace velmo {

class RecordingPlayerView;
class StudioEditorPlayback;

// The Studio editor's preview section: the framed picture (black, rounded, the captured frame's
// proportions kept: as high as the width gives, or fitted inside a lower maximum height the
// page sets on `frame()`) and, below it, either the instruction and
// "Cancel selection" while a zoom focus or an area is being picked, or the hint that edits only
// preview here until saved.
//
// In the frame, bottom to top: black; the media, which is the live composition in a player view
// or, while picking, the still of the unedited source frame with the selection overlay lying
// exactly over the still as shown; a spinner while the playback loads; the playback's error
// with "Retry preview". It follows the playback's signals.
//
// The overlay turns a press, move and release into a drag with no minimum distance (a click is
// a drag of length zero). On release the release point becomes the zoom focus, or the drag's
// rectangle the area; what does not map (a zero-size picture, an area thinner or lower than a
// hundredth of the frame) emits nothing, so picking goes on with the last band still drawn.
// The page owns picking: it answers the signals and calls `setPicking`.
class StudioPreviewFrame : public QWidget {
    Q_OBJECT
public:
    StudioPreviewFrame(StudioEditorPlayback& playback, QWidget* parent = nullptr);
    // The draft's captured frame size in pixels; the frame keeps width / (height > 1 ? height : 1).
    void setFrameSize(int width, int height);
    // "zoom", "highlight" or none; any change clears the drag in progress.
    void setPicking(const std::optional<QString>& picking);
    // While a Studio save renders the frame (overlay, "Retry preview") is disabled; "Cancel selection" is not.
    void setRendering(bool rendering);
    // The control the user goes on with once the preview plays again (the timeline's Play):
    // when "Retry preview" had the keyboard and its panel goes, the keyboard goes there, or
    // to the picture until that control can take it.
    void setNextControl(QWidget* control);

    // What a screen reader hears for the overlay.
    static QString zoomOverlayName()
    {
        return QStringLiteral("Choose focus on original frame. Position sliders are also available below.");
    }
    static QString areaOverlayName()
    {
        return QStringLiteral("Select highlight area. Position and size sliders are also available below.");
    }
    static QString zoomInstruction() { return QStringLiteral("Click the original frame to place the zoom focus."); }
    static QString areaInstruction() { return QStringLiteral("Drag over the original frame to select an area."); }
    static QString hintText()
    {
        return QStringLiteral(
            "Changes preview here. Save to update the local video; existing share links stay unchanged.");
    }

    const std::optional<QString>& picking() const { return m_picking; }
    // The parts, for the page's layout and for tests.
    QWidget* frame() const;
    QWidget* overlay() const;
    RecordingPlayerView* playerView() const { return m_playerView; }
    QWidget* spinner() const;
    QLabel* errorText() const { return m_errorText; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* instruction() const { return m_instruction; }
    QLabel* hint() const { return m_hint; }
    // The drag in progress, in overlay points (origin at the top-left of the still as shown).
    std::optional<QPointF> dragStart() const { return m_dragStart; }
    std::optional<QPointF> dragEnd() const { return m_dragEnd; }

Q_SIGNALS:
    void zoomFocusChosen(QPointF normalized); // picking "zoom": the release point, mapped
    void areaChosen(QRectF normalized); // picking "highlight": x, y = bottom-left corner; width, height
    void cancelSelectionRequested();
    void retryRequested();

private:
    class Frame;
    class Overlay;

    void refresh();
    void handFocusOn();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Places the layers in the frame's picture area: the still's overlay exactly where the
    // still is shown.
    void placeLayers();
    void dragged(QPointF start, QPointF end);
    void released(QPointF start, QPointF end, QSizeF size);

    StudioEditorPlayback& m_playback;
    std::optional<QString> m_picking;
    std::optional<QPointF> m_dragStart;
    std::optional<QPointF> m_dragEnd;
    Frame* m_frame = nullptr;
    RecordingPlayerView* m_playerView = nullptr;
    Overlay* m_overlayWidget = nullptr;
    QWidget* m_spinnerBacking = nullptr;
    QWidget* m_errorPanel = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_instructionRow = nullptr;
    QLabel* m_instruction = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_hint = nullptr;
    QPointer<QWidget> m_next;
    // The keyboard waits on the picture for the next control to be enabled.
    bool m_focusWaitsForNext = false;
};

} // namespace velmo
