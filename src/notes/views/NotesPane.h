#pragma once

#include "notes/NotesPaneLayout.h"
#include "notes/views/NoteEditorSessions.h"
#include "ui/FocusableButton.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velmo {

class AppStore;
class LazyRowList;
class NoteTaskReview;
class NoteTaskReviewView;
class ScrollPositionMemory;
class VelmoAction;
class ViewContext;

// What the notes pane needs of the shell beyond the view context.
struct NotesShell {
    // The isolated test workspace: no AI connection is made.
    bool isIsolated = false;
    // Told whether a review of a note's tasks is open (the panel then stays on hover-out).
    std::function<void(bool)> setReviewing;
};

// One note in the list: its title, date and the start of its text; a click opens it.
class NoteRow : public FocusableButton {
    Q_OBJECT
public:
    NoteRow(const Note& note, bool selected, QWidget* parent = nullptr);

    QUuid noteID() const { return m_id; }
    void setNote(const Note& note, bool selected);
    QString titleText() const { return m_title; }
    QString excerptText() const { return m_excerpt; }

    // The height of a row showing `excerpt` at `width`, in the list's `font`.
    static int heightFor(const QFont& font, const QString& excerpt, int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Measures the excerpt at `width` unless it was measured there already.
    void measure(int width) const;

    QUuid m_id;
    QString m_title;
    QString m_date;
    QString m_excerpt;
    bool m_selected = false;
    // The excerpt measured at the last width asked for: the row's height and the excerpt's two
    // lines. A new excerpt clears it.
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
    mutable QString m_firstLine;
    mutable QString m_secondLine;
};

// The Notes section: a searchable list of notes beside the open note, or one of the two when
// the pane is narrow. The open note shows its date, its title and body editors and "Make tasks".
// Its state (search, list toggle, editors) lives as long as the dashboard.
class NotesPane : public QWidget {
    Q_OBJECT
public:
    NotesPane(AppStore& store, ViewContext& app, NoteEditorSessions& sessions, NoteTaskReview& review, NotesShell shell,
              QWidget* parent = nullptr);
    ~NotesPane() override;

    // ---- Commands
    void newNote();
    void deleteNote();
    void openNote(const QUuid& id);
    void toggleList();
    void draftTasks(const QUuid& id);
    void reviewCompleted(int added);

    // ---- State, for tests and the shell
    QString search() const { return m_search; }
    void setSearch(const QString& text);
    bool showsList() const { return m_showsList; }
    NotesPaneGeometry geometry() const;
    std::vector<const Note*> matchingNotes() const;

    QLineEdit* searchField() const { return m_searchField; }
    VelmoAction* clearSearchButton() const { return m_clearSearch; }
    VelmoAction* listToggleButton() const;
    VelmoAction* deleteButton() const { return m_delete; }
    VelmoAction* newNoteButton() const { return m_newNote; }
    VelmoAction* makeTasksButton() const { return m_makeTasks; }
    QPushButton* emptyNewNoteButton() const { return m_emptyNewNote; }
    QLabel* emptyListLabel() const { return m_emptyList; }
    QWidget* listColumn() const { return m_listColumn; }
    QWidget* documentColumn() const { return m_document; }
    QWidget* noNoteView() const { return m_noNote; }
    QWidget* noteView() const { return m_note; }
    QLabel* dateLabel() const { return m_date; }
    NoteEditorHostView* titleHost() const { return m_titleHost; }
    NoteEditorHostView* bodyHost() const { return m_bodyHost; }
    QWidget* content() const { return m_content; }
    NoteTaskReviewView* reviewView() const { return m_reviewView; }
    ScrollPositionMemory* scrollMemory() const { return m_memory; }
    // The rows built: those in view and a margin around them, top to bottom.
    const std::vector<NoteRow*>& rows() const { return m_rows; }
    LazyRowList* list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const Note* selectedNote() const;
    void endEditing();
    void setShowsList(bool shows);
    void buildToolbar();
    void showToolbarLabels();
    void syncRows();
    void orderTabs();
    void syncDocument();
    void syncEditors();
    void syncReview();
    void relayout();
    int rowWidth() const;
    double titleHeight(const QString& title, double documentWidth, double documentHeight) const;

    AppStore& m_store;
    QPointer<ViewContext> m_app;
    QPointer<NoteEditorSessions> m_sessions;
    QPointer<NoteTaskReview> m_review;
    NotesShell m_shell;
    QString m_search;
    bool m_showsList = false;
    bool m_reviewWasOpen = false;

    QWidget* m_content = nullptr;
    QWidget* m_toolbar = nullptr;
    VelmoAction* m_showList = nullptr;
    VelmoAction* m_backToNote = nullptr;
    VelmoAction* m_delete = nullptr;
    VelmoAction* m_newNote = nullptr;
    QWidget* m_toolbarDivider = nullptr;
    QWidget* m_listColumn = nullptr;
    QLineEdit* m_searchField = nullptr;
    VelmoAction* m_clearSearch = nullptr;
    QScrollArea* m_scroll = nullptr;
    LazyRowList* m_list = nullptr;
    QLabel* m_emptyList = nullptr;
    ScrollPositionMemory* m_memory = nullptr;
    QWidget* m_listDivider = nullptr;
    QWidget* m_document = nullptr;
    QWidget* m_noNote = nullptr;
    QPushButton* m_emptyNewNote = nullptr;
    QWidget* m_note = nullptr;
    QLabel* m_date = nullptr;
    NoteEditorHostView* m_titleHost = nullptr;
    NoteEditorHostView* m_bodyHost = nullptr;
    QWidget* m_makeTasksRow = nullptr;
    VelmoAction* m_makeTasks = nullptr;
    NoteTaskReviewView* m_reviewView = nullptr;
    // What the list shows, and each note's excerpt and height, kept while its text and the
    // list's width stay.
    struct RowMeasure {
        const QChar* body = nullptr;
        qsizetype bodySize = -1;
        Date modifiedAt;
        QString excerpt;
        int width = -1;
        int height = 0;
    };
    // Copies (their text shared with the store's), so a row is never made from a note gone.
    std::vector<Note> m_matching;
    QHash<QUuid, RowMeasure> m_measures;
    int m_measuredAt = -1;
    std::vector<NoteRow*> m_rows;
};

} // namespace velmo
