#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace velmo {

class NoteTaskReview;

// The open review of a note's drafted tasks. `completion` hears how many tasks the review added,
// only when that is at least one.
class NoteTaskReviewView : public QWidget {
    Q_OBJECT
public:
    NoteTaskReviewView(NoteTaskReview& review, std::function<void(int added)> completion, QWidget* parent = nullptr);

    QPushButton* closeButton() const { return m_close; }

    // Takes the review's note again.
    void sync();

private:
    QPointer<NoteTaskReview> m_review;
    std::function<void(int)> m_completion;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace velmo
