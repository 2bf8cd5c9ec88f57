#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <optional>

namespace velmo {

class AppStore;

// The quick-capture draft: the text and whether it becomes a note, kept in the saved
// workspace so that it survives closing the panel and relaunching; whether a new task is
// pinned at the notch; and the message of a refused save.
class QuickCaptureModel : public QObject {
    Q_OBJECT
public:
    static const QString recoveryMessage;
    static const QString slotsMessage;

    explicit QuickCaptureModel(AppStore& store, QObject* parent = nullptr);
    ~QuickCaptureModel() override;

    AppStore& store() const { return m_store; }

    QString text() const { return m_text; }
    // Saved as the draft; clears the message.
    void setText(const QString& text);
    bool note() const { return m_note; }
    // Saved with the draft; note mode turns pinning off; clears the message.
    void setNote(bool note);
    bool pinTask() const { return m_pinTask; }
    void setPinTask(bool pinTask);
    std::optional<QString> error() const { return m_error; }

    void prepareTask(bool pinned);
    void prepareNote();
    // Stores the draft as tasks (one per non-blank line) or as one note; true when something
    // was stored, which also empties the draft.
    bool save();

Q_SIGNALS:
    void textChanged();
    void noteChanged();
    void pinTaskChanged();
    void errorChanged();

private:
    void setError(const std::optional<QString>& error);
    void workspaceReplaced();

    AppStore& m_store;
    QString m_text;
    bool m_note = false;
    bool m_pinTask = false;
    std::optional<QString> m_error;
    QMetaObject::Connection m_workspaceReplacement;
};

} // namespace velmo
