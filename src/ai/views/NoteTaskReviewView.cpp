/*
 * Shows one NoteTaskReview and passes the user's actions back to it. The widgets for waiting, key
 * entry and the draft list are built once; after that each change signal of the review runs
 * sync(), which reads the review's whole state and shows the matching block. Edits travel the
 * other way, from a row's field to the review by draft id. Before confirming or cancelling,
 * finishEditing() must run so that half-composed text reaches the draft first. The handlers test
 * m_review before they use it.
 */
#include "NoteTaskReviewView.h"

#include "AIViewText.h"
#include "DraftTitleField.h"
#include "ai/NoteTaskReview.h"
#include "store/AppStore.h"
#include "ui/SymbolView.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velmo {

using ai_views::text;

namespace {

// A plain frame is drawn in its foreground colour, so the Mid role decides how the line looks.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

// Builds the widgets, connects them and ends with a first sync(). The review and the store are
// kept as pointers and not owned; `completion` may be empty and is tested before it is called.
NoteTaskReviewView::NoteTaskReviewView(NoteTaskReview& review, AppStore& store, std::function<void(int)> completion,
                                       QWidget* parent)
    : QWidget(parent)
    , m_review(&review)
    , m_store(&store)
    , m_completion(std::move(completion))
{
    setObjectName(QStringLiteral("noteTaskReview"));
    setAccessibleName(QStringLiteral("Suggested tasks"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(22, 10, 22, 10);
    header->setSpacing(8);
    auto* sparkles = new SymbolView(QStringLiteral("sparkles"), 12, this);
    sparkles->setColorRole(QPalette::PlaceholderText);
    header->addWidget(sparkles);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(3);
    heading->addWidget(text(QStringLiteral("Review tasks"), 14, this, false, QFont::DemiBold));
    m_noteTitle = text(QString(), 11, this);
    // A long note title stays on one line instead of making the header taller.
    m_noteTitle->setWordWrap(false);
    heading->addWidget(m_noteTitle);
    header->addLayout(heading);
    header->addStretch(1);
    header->addWidget(text(QStringLiteral("OpenAI"), 10, this));
    column->addLayout(header);
    column->addWidget(divider(this));

    // The state block and the message, in a scroll area.
    auto* scroll = new QScrollArea(this);
    // It takes the focus for the scrolling keys: a screen reader names it.
    scroll->setAccessibleName(QStringLiteral("Suggested tasks"));
    // The content follows the width of the scroll area, so its labels wrap to the space there is.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setMaximumWidth(680);
    // The content stops growing at 680 pixels, and this outer widget fills the rest and centres
    // it: in a space 1000 pixels wide, 160 stay free on either side.
    auto* centring = new QWidget(scroll);
    auto* centred = new QHBoxLayout(centring);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(content);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(20, 20, 20, 20);
    body->setSpacing(14);

    m_generating = new QWidget(content);
    auto* generating = new QHBoxLayout(m_generating);
    generating->setContentsMargins(0, 26, 0, 26);
    generating->setSpacing(10);
    generating->addStretch(1);
    auto* spinner = new QProgressBar(m_generating);
    // An empty range makes the bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(60);
    spinner->setTextVisible(false);
    spinner->setAccessibleName(QStringLiteral("Drafting tasks"));
    generating->addWidget(spinner);
    generating->addWidget(text(QStringLiteral("Turning this note into tasks…"), 13, m_generating));
    generating->addStretch(1);
    body->addWidget(m_generating);

    m_keyEntry = new QWidget(content);
    auto* keyEntry = new QVBoxLayout(m_keyEntry);
    keyEntry->setContentsMargins(0, 0, 0, 0);
    keyEntry->setSpacing(10);
    keyEntry->addWidget(text(QStringLiteral("Connect OpenAI"), 13, m_keyEntry, false, QFont::Medium));
    keyEntry->addWidget(text(QStringLiteral("Only this note is sent when you draft tasks. Your key is saved in the "
                                            "keyring. OpenAI API usage is billed separately."),
                             12, m_keyEntry));
    m_keyField = new QLineEdit(m_keyEntry);
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setPlaceholderText(QStringLiteral("OpenAI API key"));
    m_keyField->setAccessibleName(QStringLiteral("OpenAI API key"));
    keyEntry->addWidget(m_keyField);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(ai_views::apiKeyLink(m_keyEntry));
    keyRow->addStretch(1);
    m_saveKey = new QPushButton(QStringLiteral("Save and draft"), m_keyEntry);
    // In a dialog, an auto-default button can be pressed by Return from another field; the buttons
    // with a fixed job here opt out of that.
    m_saveKey->setAutoDefault(false);
    keyRow->addWidget(m_saveKey);
    keyEntry->addLayout(keyRow);
    body->addWidget(m_keyEntry);
    connect(m_keyField, &QLineEdit::returnPressed, this, &NoteTaskReviewView::saveKey);
    connect(m_saveKey, &QPushButton::clicked, this, &NoteTaskReviewView::saveKey);
    // A key of nothing but spaces counts as empty and leaves the button disabled.
    connect(m_keyField, &QLineEdit::textChanged, this,
            [this](const QString& typed) { m_saveKey->setEnabled(!typed.trimmed().isEmpty()); });
    // textChanged has not been sent yet for the empty field, so the starting state is set here.
    m_saveKey->setEnabled(false);

    m_draftList = new QWidget(content);
    auto* draftList = new QVBoxLayout(m_draftList);
    draftList->setContentsMargins(0, 0, 0, 0);
    draftList->setSpacing(8);
    m_noDrafts = text(QStringLiteral("No tasks to add yet. Add one below, or return to your note."), 12, m_draftList);
    draftList->addWidget(m_noDrafts);
    // The rows have a layout of their own, so that a row's index in it equals the draft's index.
    // syncRows() inserts by that index; another widget in this layout would shift it.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(0);
    draftList->addLayout(m_rowsLayout);
    auto* add = new QPushButton(QStringLiteral("+ Add a task"), m_draftList);
    add->setFlat(true);
    add->setAccessibleName(QStringLiteral("Add a task"));
    connect(add, &QPushButton::clicked, this, &NoteTaskReviewView::addDraft);
    draftList->addWidget(add, 0, Qt::AlignLeft);
    auto* hint =
        text(QStringLiteral(
                 "Edit or remove anything. Your note is kept. Existing tasks and repeated suggestions are skipped."),
             11, m_draftList);
    draftList->addWidget(hint);
    body->addWidget(m_draftList);

    m_error = new QWidget(content);
    auto* error = new QVBoxLayout(m_error);
    error->setContentsMargins(0, 0, 0, 0);
    error->setSpacing(10);
    m_errorText = text(QString(), 12, m_error);
    error->addWidget(m_errorText);
    m_tryAgain = new QPushButton(QStringLiteral("Try again"), m_error);
    m_tryAgain->setAutoDefault(false);
    connect(m_tryAgain, &QPushButton::clicked, this, [this] {
        if (m_review)
            m_review->generate();
    });
    error->addWidget(m_tryAgain, 0, Qt::AlignLeft);
    body->addWidget(m_error);
    body->addStretch(1);
    scroll->setWidget(centring);
    column->addWidget(scroll, 1);
    column->addWidget(divider(this));

    // Footer.
    auto* footerBox = new QWidget(this);
    footerBox->setFixedHeight(46);
    auto* footer = new QHBoxLayout(footerBox);
    footer->setContentsMargins(22, 0, 22, 0);
    footer->setSpacing(12);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), footerBox);
    m_cancel->setFlat(true);
    m_cancel->setAutoDefault(false);
    footer->addWidget(m_cancel);
    footer->addStretch(1);
    m_count = text(QString(), 11, footerBox);
    m_count->setWordWrap(false);
    footer->addWidget(m_count);
    m_confirm = new QPushButton(QStringLiteral("Confirm"), footerBox);
    m_confirm->setAccessibleName(QStringLiteral("Confirm suggested tasks"));
    m_confirm->setAutoDefault(false);
    footer->addWidget(m_confirm);
    column->addWidget(footerBox);
    connect(m_cancel, &QPushButton::clicked, this, &NoteTaskReviewView::cancelReview);
    connect(m_confirm, &QPushButton::clicked, this, &NoteTaskReviewView::confirmReview);

    // The signals share one slot because sync() takes nothing from the signal and reads everything
    // again. Their order does not matter, and several in a row just repeat the same work.
    for (auto signal :
         {&NoteTaskReview::sourceChanged, &NoteTaskReview::draftsChanged, &NoteTaskReview::isGeneratingChanged,
          &NoteTaskReview::isReadyChanged, &NoteTaskReview::needsKeyChanged, &NoteTaskReview::errorMessageChanged})
        connect(&review, signal, this, &NoteTaskReviewView::sync);
    // The count follows the task list while the review is open.
    connect(&store.tasks(), &TaskStore::changed, this, &NoteTaskReviewView::syncFooter);
    // Before this call the blocks have no visibility set and the labels made with empty text have
    // nothing to show.
    sync();
}

// Gives null when the draft has no row, so callers must test the result.
DraftTitleField* NoteTaskReviewView::titleField(const QUuid& id) const
{
    const auto found = m_rows.find(id);
    return found == m_rows.end() ? nullptr : found->second.title;
}

// Brings the widgets in line with the review and can be called at any time, also repeatedly. It is
// the place where m_review is tested on behalf of syncRows().
void NoteTaskReviewView::sync()
{
    if (!m_review)
        return;
    const NoteTaskReview& review = *m_review;
    m_noteTitle->setText(review.source() ? review.source()->displayTitle() : QStringLiteral("Note"));
    const bool generating = review.isGenerating();
    // Generating outranks a missing key, and a missing key outranks ready drafts, so at most one
    // of the three blocks is visible. A review that is generating while isReady() still holds
    // shows just the progress bar. If none of the three applies, all are hidden.
    const bool needsKey = !generating && review.needsKey();
    const bool ready = !generating && !needsKey && review.isReady();
    m_generating->setVisible(generating);
    m_keyEntry->setVisible(needsKey);
    m_draftList->setVisible(ready);
    // The message is independent of the three blocks and can appear below any of them.
    m_error->setVisible(review.errorMessage().has_value());
    m_errorText->setText(review.errorMessage().value_or(QString()));
    // Without a key a retry has nothing to work with; the key form's own button starts the
    // drafting instead.
    m_tryAgain->setVisible(!review.needsKey());
    syncRows();
    syncFooter();
}

// Makes the widgets for one draft, without number, title text or place in the layout; syncRows()
// adds those. The row's widget belongs to m_draftList and the others to the row's widget, so the
// Row holds plain pointers it does not own.
NoteTaskReviewView::Row NoteTaskReviewView::makeRow(const QUuid& id)
{
    Row row;
    row.widget = new QWidget(m_draftList);
    auto* layout = new QHBoxLayout(row.widget);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(10);
    row.number = text(QString(), 12, row.widget);
    row.number->setFixedWidth(20);
    row.number->setAlignment(Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(row.number, 0, Qt::AlignTop);
    row.title = new DraftTitleField(row.widget);
    row.title->setPlaceholderText(QStringLiteral("Task"));
    QFont titleFont = row.title->font();
    titleFont.setPixelSize(13);
    row.title->setFont(titleFont);
    // Lets eventFilter() see what an input method is composing in this field.
    row.title->installEventFilter(this);
    layout->addWidget(row.title, 1, Qt::AlignTop);
    row.remove = new QPushButton(QStringLiteral("✕"), row.widget);
    row.remove->setFlat(true);
    row.remove->setFixedSize(22, 22);
    row.remove->setToolTip(QStringLiteral("Remove task"));
    layout->addWidget(row.remove, 0, Qt::AlignTop);
    // The handlers capture the draft's id and not its position, so they still reach the right
    // draft after rows above have gone and the numbers have moved.
    connect(row.title, &DraftTitleField::textEdited, this, [this, id](const QString& title) {
        if (m_review)
            m_review->setDraftTitle(id, title);
    });
    connect(row.remove, &QPushButton::clicked, this, [this, id] {
        if (m_review)
            m_review->removeDraft(id);
    });
    return row;
}

// Matches the rows to the drafts in two passes: first rows whose draft is gone are dropped, then
// each draft gets its row, made if needed, with number, title and position. It uses m_review
// without a test, so it must be called through sync().
void NoteTaskReviewView::syncRows()
{
    const std::vector<NoteTaskDraft>& drafts = m_review->drafts();
    m_noDrafts->setVisible(drafts.empty());
    // Rows are kept by draft, so a row keeps its field and focus while others come and go.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        const bool kept =
            std::any_of(drafts.begin(), drafts.end(), [&](const NoteTaskDraft& d) { return d.id == it->first; });
        if (kept) {
            ++it;
            continue;
        }
        delete it->second.widget;
        it = m_rows.erase(it);
    }
    for (size_t i = 0; i < drafts.size(); ++i) {
        const NoteTaskDraft& draft = drafts[i];
        auto found = m_rows.find(draft.id);
        if (found == m_rows.end())
            found = m_rows.emplace(draft.id, makeRow(draft.id)).first;
        Row& row = found->second;
        // Numbers shown and read aloud start at 1, while positions in the layout start at 0.
        const QString number = QString::number(i + 1);
        row.number->setText(number);
        row.title->setAccessibleName(QStringLiteral("Suggested task ") + number);
        row.remove->setAccessibleName(QStringLiteral("Remove suggested task ") + number);
        // setText() leaves equal text alone, so the field being typed in keeps its cursor. It also
        // sends no textEdited, so writing the title here does not come back as an edit.
        row.title->setText(draft.title);
        // Taking the row out and putting it back gives it the draft's position. With drafts A, B
        // and C, removing B moves C from index 2 to 1 and its number from 3 to 2. The rows before
        // i are already in place, so the index is valid for a new row as well.
        m_rowsLayout->removeWidget(row.widget);
        m_rowsLayout->insertWidget(int(i), row.widget);
    }
}

// Also runs alone when the task list changes, so it tests m_review for itself.
void NoteTaskReviewView::syncFooter()
{
    if (!m_review)
        return;
    // While new drafts are being generated the count reads "0 to add", even if isReady() still
    // holds from before.
    const bool ready = m_review->isReady() && !m_review->isGenerating();
    m_count->setVisible(m_review->isReady());
    // The count comes from the titles that would be added, not from the rows, so it can be lower
    // than the number of rows.
    m_count->setText(QStringLiteral("%1 to add").arg(ready ? m_review->titlesToAdd().size() : 0));
    m_confirm->setEnabled(m_review->canConfirm());
}

// Remembers the field and the text an input method shows as not yet final, for finishEditing(). An
// event with an empty composition, as when the text is committed, clears the memory again. The
// event itself goes on to the field unchanged.
bool NoteTaskReviewView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::InputMethod) {
        if (auto* field = qobject_cast<QWidget*>(watched)) {
            m_composingField = field;
            m_composingText = static_cast<QInputMethodEvent*>(event)->preeditString();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Has to be called before the review is confirmed or cancelled: committed text runs through the
// field's textEdited into setDraftTitle(), and a later call would come after the titles were read.
void NoteTaskReviewView::finishEditing()
{
    // Text an input method is still composing becomes final, so the draft receives it.
    QGuiApplication::inputMethod()->commit();
    // An input method that keeps no composition of its own (or none at all, as under a bare X
    // server) commits nothing: the field is handed what it last showed as composed.
    if (m_composingField && !m_composingText.isEmpty()) {
        QInputMethodEvent commit;
        // The remembered text is emptied as it is taken, so a second call finds nothing and cannot
        // insert it twice. If "ka" was being composed, the field receives "ka" as final text once.
        commit.setCommitString(std::exchange(m_composingText, QString()));
        // sendEvent() delivers before it returns, so the draft has the title when this function
        // ends. The event passes through eventFilter() too, which then stores its empty
        // composition.
        QCoreApplication::sendEvent(m_composingField, &commit);
        // Drops any state the input method still holds for the text that was just inserted by
        // hand.
        QGuiApplication::inputMethod()->reset();
    }
    // focusWidget() may name a widget that is not inside this view; the ancestor test limits the
    // change to the view's own children.
    if (QWidget* focused = focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
}

// The text is copied before the field is cleared, so the key is gone from the screen before the
// review starts its work. Clearing also disables the button through textChanged.
void NoteTaskReviewView::saveKey()
{
    const QString typed = m_keyField->text();
    m_keyField->clear();
    if (m_review)
        m_review->saveKeyAndGenerate(typed);
}

// Reached from the Cancel button and from Escape.
void NoteTaskReviewView::cancelReview()
{
    finishEditing();
    if (m_review)
        m_review->cancel();
}

void NoteTaskReviewView::confirmReview()
{
    finishEditing();
    // Tested after finishEditing(), because that sends events and runs other handlers first.
    if (!m_review)
        return;
    const int added = m_review->confirm();
    // The completion hears of a confirmation only when at least one task was added; with 0 it is
    // not called.
    if (added > 0 && m_completion)
        m_completion(added);
}

// Asks the review for a new draft and puts the focus in the last draft's field. The field exists
// once the review's change signal has run sync(); if there is no row for the id, the focus stays
// where it was.
void NoteTaskReviewView::addDraft()
{
    if (!m_review)
        return;
    m_review->addDraft();
    if (!m_review->drafts().empty()) {
        if (DraftTitleField* field = titleField(m_review->drafts().back().id))
            field->setFocus(Qt::OtherFocusReason);
    }
}

void NoteTaskReviewView::hideEvent(QHideEvent* event)
{
    // A typed but unsaved key never outlives the view on screen.
    m_keyField->clear();
    QWidget::hideEvent(event);
}

// Receives the keys that the child with the focus has ignored. Escape cancels the review; others,
// such as Return from a title field, go on to the base class.
void NoteTaskReviewView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancelReview();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velmo

#include "moc_NoteTaskReviewView.cpp"
