#pragma once

#include "StudioEdits.h"
#include "StudioTimelineLanes.h"

#include "recording/RecordingPlayer.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QBoxLayout;

namespace velmo {

class ControllerStudioDraftTarget;
class FittingRowLayout;
class RecordingController;
class StudioAppearancePanel;
class StudioEditorPlayback;
class StudioHighlightPanel;
class StudioPreviewFrame;
class StudioTimeline;
class StudioZoomPanel;

// The Studio editor, in the Recordings page's main place while a Studio session is open: the
// header (back to the take's review, the title and what the edits are, "Save changes" or the
// save's progress with "Cancel"), the preview of the draft, the timeline, and the controls in
// three tabs ("Zoom", "Highlights", "Appearance"; a camera-only take has the appearance alone).
// From 760 pixels of width the preview and the timeline stand beside a 300-pixel controls
// panel, below that everything stands in one column; the switch moves the widgets, it never
// rebuilds them. The page owns no project: it edits the controller's draft and leaves saving,
// discarding and closing to the controller's Studio session.
//
// The preview reloads once for each new revision, which goes up by one when the draft changes,
// when picking starts or ends, when the selection moves to an existing item while picking, when
// the playhead is moved while picking, and on "Retry preview"; a change of tab alone never
// reloads it. The load runs at the end of the event-loop turn with the draft, picking and
// playhead of that moment. Main thread.
class RecordingStudioEditor : public QWidget {
    Q_OBJECT
public:
    // The tabs' values.
    static inline const QString zoomTab = QStringLiteral("zoom");
    static inline const QString highlightsTab = QStringLiteral("highlights");
    static inline const QString appearanceTab = QStringLiteral("appearance");
    // The width from which the preview and the controls stand side by side.
    static constexpr int wideWidth = 760;

    // The page takes `playback` (made over the controller's player) as its own.
    RecordingStudioEditor(RecordingController& controller, std::unique_ptr<StudioEditorPlayback> playback,
                          QWidget* parent = nullptr);
    // The page as the program makes it: its playback over the controller's player, with the
    // stills of the media services run as media jobs of the take being edited.
    static RecordingStudioEditor* make(RecordingController& controller, QWidget* parent = nullptr);
    ~RecordingStudioEditor() override;

    StudioEditorPlayback& playback() const { return *m_playback; }
    quint64 revision() const { return m_revision; }
    const QString& tab() const { return m_tab; }
    const std::optional<QUuid>& zoomID() const { return m_zoomID; }
    const std::optional<QUuid>& highlightID() const { return m_highlightID; }
    const std::optional<QString>& picking() const { return m_picking; }
    bool isWide() const { return m_wide; }

    void setTab(const QString& tab);
    // Selecting an existing item moves the playhead into it (and reloads the still while
    // picking).
    void setZoomID(const std::optional<QUuid>& id);
    void setHighlightID(const std::optional<QUuid>& id);
    // Any change clears the drag on the preview and reloads it.
    void setPicking(const std::optional<QString>& picking);
    // A timeline block chosen: selected, its tab shown, picking ended, the playhead moved in.
    void chooseBlock(StudioTimelineLanes::Lane lane, const QUuid& id);
    // "Retry preview".
    void retryPreview();

    // ---- Its controls, for the tests
    QToolButton* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QPushButton* saveButton() const { return m_save; }
    QWidget* progressRow() const { return m_progressRow; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* progressLabel() const { return m_progressText; }
    QPushButton* cancelButton() const { return m_cancel; }
    QWidget* tabPicker() const { return m_tabs; }
    QAbstractButton* tabButton(const QString& tab) const;
    StudioPreviewFrame* previewSection() const { return m_preview; }
    StudioTimeline* timeline() const { return m_timeline; }
    QWidget* controlsPanel() const { return m_controls; }
    StudioZoomPanel* zoomPanel() const { return m_zoomPanel; }
    StudioHighlightPanel* highlightPanel() const { return m_highlightPanel; }
    StudioAppearancePanel* appearancePanel() const { return m_appearancePanel; }
    QLabel* cameraOnlyNote() const { return m_cameraOnlyNote; }
    QLabel* errorLabel() const { return m_error; }
    QMessageBox* discardQuestion() const { return m_discardQuestion; }
    bool headerIsColumn() const;

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Target;

    void build();
    void sessionChanged();
    void refresh();
    void refreshHeader();
    void refreshControls();
    void arrange(bool wide);
    // A new revision, loaded at the end of this turn.
    void bump();
    void requestLoad();
    void load();
    void draftReplaced();
    void backPressed();
    void savePressed();
    void askDiscard();
    void leavePreview();

    RecordingController& m_controller;
    std::unique_ptr<StudioEditorPlayback> m_playback;
    std::unique_ptr<Target> m_target;
    QPointer<RecordingPlayer> m_player;

    quint64 m_revision = 0;
    quint64 m_loadedRevision = 0;
    bool m_loadPending = false;
    bool m_forceLoad = false;
    QString m_tab = zoomTab;
    std::optional<QUuid> m_zoomID;
    std::optional<QUuid> m_highlightID;
    std::optional<QString> m_picking;
    // The session and the draft the page last saw, to tell its changes apart.
    std::optional<QUuid> m_session;
    const void* m_seenDraft = nullptr;
    bool m_wasRendering = false;
    bool m_wide = true;

    FittingRowLayout* m_header = nullptr;
    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_save = nullptr;
    QWidget* m_progressRow = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_body = nullptr;
    QBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_left = nullptr;
    QBoxLayout* m_leftLayout = nullptr;
    StudioPreviewFrame* m_preview = nullptr;
    StudioTimeline* m_timeline = nullptr;
    QWidget* m_controls = nullptr;
    QWidget* m_tabs = nullptr;
    QButtonGroup* m_tabGroup = nullptr;
    StudioZoomPanel* m_zoomPanel = nullptr;
    StudioHighlightPanel* m_highlightPanel = nullptr;
    StudioAppearancePanel* m_appearancePanel = nullptr;
    QLabel* m_cameraOnlyNote = nullptr;
    QLabel* m_error = nullptr;
    QPointer<QMessageBox> m_discardQuestion;
};

} // namespace velmo
