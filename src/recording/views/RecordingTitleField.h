#pragma once

#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace velmo {

class RecordingButton;

// The title field of a recording under review or in detail, with its "Save title" button. The
// field keeps what the user types: it takes the stored title only when it is shown and when it
// comes to show another recording, never on a mere redraw (a rename that lands, or a reload,
// would otherwise replace a title being typed). A text longer than 200 characters, typed or
// pasted, is cut to its first 200, a character being what the reader sees as one (an emoji with
// its modifiers, a letter with its combining marks), so no character is ever cut in half.
class RecordingTitleField : public QWidget {
    Q_OBJECT
public:
    // The field's rules, apart from the widget.
    class Model {
    public:
        static constexpr int limit = 200;
        // The first `limit` user-perceived characters of `text`.
        static QString cut(const QString& text, int limit = Model::limit);
        // Saving is offered for a title with something besides blanks that differs from the
        // stored one (compared as typed: a trailing blank counts as a change).
        static bool saveEnabled(const QString& text, const QString& stored);

        // The recording shown now with its stored title; the text the field is to take when it
        // is re-synced (first showing, another recording), none otherwise.
        std::optional<QString> show(const QUuid& id, const QString& stored);
        // The field left the screen: showing it again re-syncs it.
        void forget() { m_id.reset(); }

    private:
        std::optional<QUuid> m_id;
    };

    explicit RecordingTitleField(QWidget* parent = nullptr);

    // Called on every redraw with the recording shown.
    void showRecording(const QUuid& id, const QString& stored);
    QString text() const;
    void setText(const QString& text);
    QLineEdit* field() const { return m_field; }
    RecordingButton* saveButton() const { return m_save; }

Q_SIGNALS:
    // Return in the field or "Save title", with the field's text as it stands (the controller
    // trims it and ignores a blank or unchanged title).
    void saveRequested(const QString& text);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void edited();
    void refreshSave();

    Model m_model;
    QString m_stored;
    QLineEdit* m_field = nullptr;
    RecordingButton* m_save = nullptr;
};

} // namespace velmo
