#pragma once

#include "common/Date.h"
#include "recording/CloudRecording.h"

#include <QAbstractButton>
#include <QFrame>
#include <QImage>

class QLabel;
class QToolButton;

namespace velmo {

class RecordingCloudLibrary;
class RecordingPublication;

// One recording of the cloud library: a 16:9 picture (its thumbnail cropped to fill, a play
// glyph and the duration or "Processing"), which opens the recording's detail when it is ready,
// the title, the link's expiry, the views, "Copy link" and "Delete". The card owns no state of
// the recording: the grid gives it the entry and the time, and updates it in place.
//
// Its thumbnail is asked for when the card first comes into the viewport and cancelled when it
// leaves (the grid says so); an entry that turns ready in place is not asked for again.
class CloudRecordingCard : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        // The page's "Delete recording?" question, asked beside `asking`.
        std::function<void(const CloudRecording&, QWidget* asking)> askDelete;
    };

    CloudRecordingCard(RecordingCloudLibrary& cloud, RecordingPublication& publication, Actions actions,
                       QWidget* parent = nullptr);

    // Shows `recording` at `now`; only what changed is touched.
    void showRecording(const CloudRecording& recording, Date now);
    // The grid's 30-second clock: the expiry and the link's state follow.
    void setNow(Date now);
    // Whether the card stands in the viewport now.
    void setInView(bool inView);
    // Whether its thumbnail is asked for now (it stands in the viewport).
    bool inView() const { return m_inView; }
    // The cloud library's thumbnails changed.
    void refreshThumbnail();

    const CloudRecording& recording() const { return m_recording; }
    QAbstractButton* picture() const;
    QToolButton* copyButton() const { return m_copy; }
    QToolButton* deleteButton() const { return m_delete; }
    QLabel* expiryLabel() const { return m_expiry; }

    // The card's height at a width: the 16:9 picture over the information block.
    static int heightFor(int width);
    static constexpr int informationHeight = 128;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Picture;
    void refreshTexts();

    RecordingCloudLibrary& m_cloud;
    RecordingPublication& m_publication;
    Actions m_actions;
    CloudRecording m_recording;
    Date m_now;
    bool m_shown = false;
    bool m_inView = false;
    Picture* m_picture = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_expiry = nullptr;
    QLabel* m_views = nullptr;
    QToolButton* m_copy = nullptr;
    QToolButton* m_delete = nullptr;
};

} // namespace velmo
