#pragma once

#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmo {

class AppStore;
class DraftTitleField;
class NoteTaskReview;

// The open review of a note's drafted tasks, shown by the notes pane in place of the note: a
// header, the state of the review (drafting, the OpenAI key entry, or the drafts to edit), its
// message with "Try again", and Cancel and Confirm. Every decision is the review's; the view
// routes the user's actions to it. `completion` hears how many tasks a confirmation added,
// only when that is at least one.
class NoteTaskReviewView : public QWidget {
    Q_OBJECT
public:
    NoteTaskReviewView(NoteTaskReview& review, AppStore& store, std::function<void(int added)> completion,
                       QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    QLineEdit* keyField() const { return m_keyField; }
    // The title field of a draft's row; none for an unknown draft.
    DraftTitleField* titleField(const QUuid& id) const;
    QLabel* countLabel() const { return m_count; }

    // Follows the review's state again.
    void sync();
    // Commits text an input method is still composing and lets go of the keyboard.
    void finishEditing();
    void saveKey();
    void cancelReview();
    void confirmReview();
    void addDraft();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        QLabel* number = nullptr;
        DraftTitleField* title = nullptr;
        QPushButton* remove = nullptr;
    };

    void syncRows();
    void syncFooter();
    Row makeRow(const QUuid& id);

    QPointer<NoteTaskReview> m_review;
    QPointer<AppStore> m_store;
    std::function<void(int)> m_completion;
    QLabel* m_noteTitle = nullptr;
    QWidget* m_generating = nullptr;
    QWidget* m_keyEntry = nullptr;
    QLineEdit* m_keyField = nullptr;
    QPushButton* m_saveKey = nullptr;
    QWidget* m_draftList = nullptr;
    QLabel* m_noDrafts = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    std::map<QUuid, Row> m_rows;
    QWidget* m_error = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_tryAgain = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_confirm = nullptr;
    // The text an input method is composing in a title field, as its last event left it.
    QPointer<QWidget> m_composingField;
    QString m_composingText;
};

} // namespace velmo
