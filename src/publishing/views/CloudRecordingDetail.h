#pragma once

#include "common/Date.h"
#include "recording/CloudRecording.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class QToolButton;

namespace velmo {

class RecordingButton;
class RecordingAccount;
class RecordingCloudLibrary;
class RecordingPlayer;
class RecordingPublication;
class RecordingPlayerView;
class RecordingTitleField;
class UrlOpener;

// The detail of the cloud recording open in the page's preview: "Back to recordings", its
// title to edit and save, the player (or why it could not open, with "Retry preview", or
// "Opening recording…" while it is fetched), its length and views with the link's expiry, and
// "Copy link" and "Open shared recording", which work only while the link is live.
class CloudRecordingDetail : public QWidget {
    Q_OBJECT
public:
    struct Services {
        UrlOpener& opener;
        // The current time; the system's clock by default.
        std::function<Date()> now;
    };

    // What the detail shows and acts on.
    struct Parts {
        RecordingCloudLibrary& cloud;
        RecordingPublication& publication;
        RecordingPlayer& player;
        RecordingAccount& account;
        // "Back to recordings": closes the page's preview.
        std::function<void()> closePreview;
    };

    CloudRecordingDetail(Parts parts, Services services, QWidget* parent = nullptr);

    RecordingTitleField* titleField() const { return m_title; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void arrangeMetadata();
    // The player no higher than the page's view has room for beside the share buttons.
    void fitPlayer();

    Parts m_parts;
    Services m_services;
    bool m_shown = false;
    QToolButton* m_back = nullptr;
    RecordingTitleField* m_title = nullptr;
    RecordingPlayerView* m_player = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_failureText = nullptr;
    QWidget* m_opening = nullptr;
    QBoxLayout* m_metadataRow = nullptr;
    QWidget* m_metadata = nullptr;
    QWidget* m_share = nullptr;
    QLabel* m_lengthAndViews = nullptr;
    QLabel* m_expiry = nullptr;
    RecordingButton* m_copy = nullptr;
    QToolButton* m_open = nullptr;
    QPointer<QWidget> m_viewport;
};

} // namespace velmo
