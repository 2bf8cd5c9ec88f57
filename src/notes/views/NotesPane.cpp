/*
 * Builds the notes pane: a searchable list beside or in place of the open note, with the task
 * review laid over both. Commands such as opening, creating or deleting a note first publish what
 * is being typed, then change the store, the navigation or the pane's own state. Signals from the
 * store, the navigation, the editor sessions and the review come back to the sync methods, which
 * bring rows, document and editor hosts in line with that state. The text editors belong to the
 * sessions, so the pane borrows them through two hosts and gives them back when it is destroyed.
 * Row heights are computed from the notes themselves, which lets the list lay out rows it has not
 * built.
 */
#include "NotesPane.h"

#include "ai/NoteAIError.h"
#include "ai/NoteTaskReview.h"
#include "ai/views/NoteTaskReviewView.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "store/AppStore.h"
#include "ui/DashboardControls.h"
#include "ui/DashboardPalette.h"
#include "ui/EditingSessions.h"
#include "ui/FocusRing.h"
#include "ui/LazyRowList.h"
#include "ui/Messages.h"
#include "ui/Navigation.h"
#include "ui/ScrollPositionMemory.h"
#include "ui/SymbolView.h"
#include "ui/VelmoAction.h"
#include "ui/ViewContext.h"

#include <QApplication>
#include <QDateTime>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

// Rounds to the nearest millisecond instead of cutting off, so 1.9996 seconds becomes 2000 ms and
// not 1999, which would show the second before.
QDateTime localTime(Date date)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(date.secondsSince1970() * 1000))).toLocalTime();
}

// "Mar 4" in the user's language.
QString shortDay(Date date)
{
    return QLocale().toString(localTime(date).date(), QStringLiteral("MMM d"));
}

// "Mar 4, 9:30 AM": hours and minutes as the user's locale writes them (some locales' short
// form carries seconds too, which a note's date leaves out).
QString dayAndTime(Date date)
{
    // Takes out the run of "s" together with the separator before it: "h:mm:ss AP" becomes "h:mm
    // AP", and "HH.mm.ss" becomes "HH.mm". A format without seconds passes through unchanged.
    static const QRegularExpression seconds(QStringLiteral("[:.]?s+"));
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    return QStringLiteral("%1, %2").arg(shortDay(date), QLocale().toString(localTime(date).time(), format));
}

QColor secondary(const QPalette& palette, double alpha = 0.6)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(alpha);
    return color;
}

// A line in the text colour at a given opacity.
class Divider : public QWidget {
public:
    Divider(double opacity, QWidget* parent) : QWidget(parent), m_opacity(opacity)
    {
        // Clicks on the line go to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(m_opacity);
        painter.fillRect(rect(), line);
    }

private:
    double m_opacity;
};

// Shared by heightFor() and paintEvent(). Both must add up the same paddings and gaps, or the last
// line is clipped or leaves a hole.
constexpr int rowPadding = 10;
constexpr int rowSpacing = 5;

} // namespace

// ---- Rows

NoteRow::NoteRow(const Note& note, bool selected, QWidget* parent) : FocusableButton(parent)
{
    // Tab can reach a row, but a click does not give it the keyboard focus.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setNote(note, selected);
}

void NoteRow::setNote(const Note& note, bool selected)
{
    // Every change of any note refreshes every row: a row that would show what it shows does
    // nothing.
    const QString title = note.displayTitle();
    // The date is compared as the text shown, so an edit later on the same day that leaves title
    // and excerpt alone causes no repaint.
    const QString date = shortDay(note.modifiedAt);
    const QString excerpt = NoteListing::excerpt(note.body);
    const bool sameNote = m_id == note.id && m_title == title && m_date == date && m_excerpt == excerpt;
    if (sameNote && selected == m_selected)
        return;
    m_selected = selected;
    if (!sameNote) {
        m_id = note.id;
        m_title = title;
        m_date = date;
        // The measured height and line break depend on the excerpt, not on title or date, which
        // take one line each. A width of -1 matches no real width, so the next measure() works
        // them out again.
        if (m_excerpt != excerpt)
            m_measuredWidth = -1;
        m_excerpt = excerpt;
    }
    setAccessibleName(QStringLiteral("Open note: ") + m_title);
    setAccessibleDescription(m_date + QStringLiteral(", ") + m_excerpt);
    update();
}

// Needs no row object, so syncRows() can size notes whose rows are not built. With line spacings
// of 16 for the title, 12 for the date and 14 for the excerpt, a long excerpt gives 20 + 16 + 5 +
// 12 + 5 + 28 = 86 and a one-line excerpt 72.
int NoteRow::heightFor(const QFont& font, const QString& excerpt, int width)
{
    const QFontMetrics title(DashboardControls::sizedFont(font, 13, QFont::DemiBold));
    const QFontMetrics date(DashboardControls::sizedFont(font, 10));
    const QFontMetrics lines(DashboardControls::sizedFont(font, 11));
    const int textWidth = std::max(width - 2 * rowPadding, 1);
    const int wrapped = lines.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, excerpt).height();
    // An empty excerpt still reserves one line, and a long one stops at two.
    const int excerptHeight = std::clamp(wrapped, lines.lineSpacing(), 2 * lines.lineSpacing());
    return 2 * rowPadding + title.lineSpacing() + rowSpacing + date.lineSpacing() + rowSpacing + excerptHeight;
}

// Works out the height and the split into two lines together and keeps them for one width. Both
// heightForWidth() and paintEvent() come through here, so repeated paints at the same width cost
// one comparison.
void NoteRow::measure(int width) const
{
    if (width == m_measuredWidth)
        return;
    const QFontMetrics excerpt(DashboardControls::sizedFont(font(), 11));
    const int textWidth = std::max(width - 2 * rowPadding, 1);
    const auto wrappedHeight = [&](const QString& text) {
        return excerpt.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, text).height();
    };
    const int wrapped = wrappedHeight(m_excerpt);
    m_measuredWidth = width;
    m_measuredHeight = heightFor(font(), m_excerpt, width);
    // Two lines at most; the second ends in an ellipsis when the text goes on.
    m_firstLine = m_excerpt;
    m_secondLine.clear();
    if (wrapped > excerpt.lineSpacing()) {
        // Steps back from the end, one space at a time, until the part before the cut fits on one
        // line. Where just "call Anna" fits, "call Anna tomorrow" goes from a cut of 18 to 9, and
        // trimming drops the space that would start the second line.
        int cut = int(m_excerpt.size());
        while (cut > 0 && wrappedHeight(m_excerpt.left(cut)) > excerpt.lineSpacing())
            cut = int(m_excerpt.lastIndexOf(QLatin1Char(' '), cut - 1));
        // No usable space was found, as in one very long word: a 40-character word is cut after
        // 20. Either half may still be too wide, and painting then shortens it with an ellipsis.
        if (cut <= 0)
            cut = int(m_excerpt.size()) / 2;
        m_firstLine = m_excerpt.left(cut);
        m_secondLine = m_excerpt.mid(cut).trimmed();
    }
}

int NoteRow::heightForWidth(int width) const
{
    measure(width);
    return m_measuredHeight;
}

void NoteRow::changeEvent(QEvent* event)
{
    // The cached height and line break were measured with the old font.
    if (event->type() == QEvent::FontChange)
        m_measuredWidth = -1;
    FocusableButton::changeEvent(event);
}

QSize NoteRow::sizeHint() const
{
    // A row that has not been laid out yet may be very narrow. The floor of 160 keeps its hint
    // from being computed for a width at which nearly every word wraps.
    const int w = std::max(width(), 160);
    return QSize(w, heightForWidth(w));
}

void NoteRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_selected || isDown()) {
        QColor fill = palette().color(QPalette::WindowText);
        // Being pressed wins over being selected, so a selected row still darkens under the mouse
        // button.
        fill.setAlphaF(isDown() ? 0.14 : 0.09);
        QPainterPath path;
        path.addRoundedRect(frame, 7, 7);
        painter.fillPath(path, fill);
    }
    const int textWidth = width() - 2 * rowPadding;
    int y = rowPadding;
    const QFont titleFont = DashboardControls::sizedFont(font(), 13, QFont::DemiBold);
    painter.setFont(titleFont);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics titleMetrics(titleFont);
    painter.drawText(QRect(rowPadding, y, textWidth, titleMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    y += titleMetrics.lineSpacing() + rowSpacing;
    const QFont dateFont = DashboardControls::sizedFont(font(), 10);
    painter.setFont(dateFont);
    painter.setPen(secondary(palette()));
    painter.drawText(QRect(rowPadding, y, textWidth, QFontMetrics(dateFont).lineSpacing()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_date);
    y += QFontMetrics(dateFont).lineSpacing() + rowSpacing;
    const QFont excerptFont = DashboardControls::sizedFont(font(), 11);
    painter.setFont(excerptFont);
    const QFontMetrics excerptMetrics(excerptFont);
    // Makes sure the two lines match the current width, since a paint may come before any height
    // was asked for at that width.
    measure(width());
    painter.drawText(QRect(rowPadding, y, textWidth, excerptMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                     excerptMetrics.elidedText(m_firstLine, Qt::ElideRight, textWidth));
    if (!m_secondLine.isEmpty()) {
        y += excerptMetrics.lineSpacing();
        painter.drawText(QRect(rowPadding, y, textWidth, excerptMetrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         excerptMetrics.elidedText(m_secondLine, Qt::ElideRight, textWidth));
    }
    if (FocusRing::shows(*this))
        FocusRing::paint(painter, *this, frame, 7);
}

// ---- The pane

NotesPane::NotesPane(AppStore& store, ViewContext& app, NoteEditorSessions& sessions, NoteTaskReview& review,
                     NotesShell shell, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_app(&app)
    , m_sessions(&sessions)
    , m_review(&review)
    , m_shell(std::move(shell))
    , m_search(store.workspace().noteSearch)
    , m_showsList(store.workspace().noteListVisible)
{
    setObjectName(QStringLiteral("notesPane"));
    m_content = new QWidget(this);

    m_toolbar = new QWidget(m_content);
    m_toolbarDivider = new Divider(0.16, m_content);

    // The list: search bar over the scrolling rows.
    m_listColumn = new QWidget(m_content);
    auto* listLayout = new QVBoxLayout(m_listColumn);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    auto* searchBar = new QWidget(m_listColumn);
    searchBar->setFixedHeight(38);
    auto* searchLayout = new QHBoxLayout(searchBar);
    searchLayout->setContentsMargins(12, 0, 12, 0);
    searchLayout->setSpacing(6);
    auto* magnifier = new SymbolView(QStringLiteral("magnifyingglass"), 11, searchBar);
    magnifier->setColorRole(QPalette::PlaceholderText);
    searchLayout->addWidget(magnifier);
    m_searchField =
        DashboardControls::plainField(QStringLiteral("Search notes"), QStringLiteral("Search notes"), 12, searchBar);
    searchLayout->addWidget(m_searchField, 1);
    m_clearSearch = new VelmoAction(
        QStringLiteral("xmark.circle.fill"), QStringLiteral("Clear note search"), false, std::nullopt, false,
        [this] { setSearch(QString()); }, searchBar);
    searchLayout->addWidget(m_clearSearch);
    listLayout->addWidget(searchBar);

    m_emptyList = new QLabel(m_listColumn);
    m_emptyList->setFont(DashboardControls::sizedFont(m_emptyList->font(), 12));
    m_emptyList->setForegroundRole(QPalette::PlaceholderText);
    m_emptyList->setContentsMargins(0, 22, 0, 0);
    m_emptyList->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    listLayout->addWidget(m_emptyList, 1);
    // Only the rows in view are built: a workspace may hold hundreds of long notes.
    m_list = new LazyRowList;
    m_list->setObjectName(QStringLiteral("noteList"));
    m_list->setInsets(6, 2, 12);
    // The index counts into m_matching, which syncRows() fills in the same order as the entries it
    // gives the list. The two must change together, or a row would show another note.
    m_list->setMaker([this](size_t index) -> QWidget* {
        const Note& note = m_matching[index];
        auto* row = new NoteRow(note, m_store.notes().selectedID() == note.id, m_list);
        // The click keeps the id, not the index or the reference: syncRows() rebuilds m_matching,
        // after which the index may mean another note and the reference is no longer valid.
        const QUuid id = note.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { openNote(id); });
        return row;
    });
    m_list->setUpdater([this](QWidget* row, size_t index) {
        const Note& note = m_matching[index];
        // The cast relies on the maker above creating nothing but NoteRow.
        static_cast<NoteRow*>(row)->setNote(note, m_store.notes().selectedID() == note.id);
    });
    connect(m_list, &LazyRowList::builtRowsChanged, this, &NotesPane::orderTabs);
    m_scroll = DashboardControls::listScrollArea(m_list, m_listColumn);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    listLayout->addWidget(m_scroll, 1);
    m_memory = new ScrollPositionMemory(store, QStringLiteral("notes"), m_scroll);
    // Excerpts wrap at the list's width: a new width can change every row's height.
    m_scroll->viewport()->installEventFilter(this);
    m_listDivider = new Divider(0.20, m_content);

    // The document: the open note, or an invitation to write one.
    m_document = new QWidget(m_content);
    m_noNote = new QWidget(m_document);
    auto* noNoteLayout = new QVBoxLayout(m_noNote);
    noNoteLayout->setSpacing(12);
    noNoteLayout->addStretch(1);
    auto* noNoteText = new QLabel(QStringLiteral("No note selected"), m_noNote);
    noNoteText->setFont(DashboardControls::sizedFont(noNoteText->font(), 14));
    noNoteText->setForegroundRole(QPalette::PlaceholderText);
    noNoteText->setAlignment(Qt::AlignCenter);
    noNoteLayout->addWidget(noNoteText);
    m_emptyNewNote = new QPushButton(QStringLiteral("New note"), m_noNote);
    m_emptyNewNote->setFlat(true);
    m_emptyNewNote->setCursor(Qt::ArrowCursor);
    noNoteLayout->addWidget(m_emptyNewNote, 0, Qt::AlignCenter);
    noNoteLayout->addStretch(1);
    connect(m_emptyNewNote, &QPushButton::clicked, this, &NotesPane::newNote);

    m_note = new QWidget(m_document);
    m_date = new QLabel(m_note);
    m_date->setFont(DashboardControls::sizedFont(m_date->font(), 10));
    m_date->setAlignment(Qt::AlignCenter);
    m_date->setForegroundRole(QPalette::PlaceholderText);
    m_titleHost = new NoteEditorHostView(store, sessions, m_note);
    m_bodyHost = new NoteEditorHostView(store, sessions, m_note);
    m_makeTasksRow = new QWidget(m_note);
    // Must come after m_toolbar and m_makeTasksRow exist, and before the first syncDocument(),
    // which uses the button made here.
    buildToolbar();

    // Any change of the text counts, typed or made by a screen reader or another tool.
    connect(m_searchField, &QLineEdit::textChanged, this, &NotesPane::setSearch);
    connect(&store.notes(), &NoteStore::changed, this, [this] {
        syncRows();
        syncDocument();
        syncEditors();
    });
    // Labels change the size of the buttons, so the layout is redone as well, through
    // syncDocument().
    connect(&store.settings(), &SettingsStore::changed, this, [this] {
        showToolbarLabels();
        syncDocument();
    });
    connect(&store.notes(), &NoteStore::selectedIDChanged, this, [this] {
        if (m_sessions) {
            // Comes before the sessions turn to the new note, so text still being composed is
            // published while its own field is hosted. No field is named, so the note's last one
            // becomes active again.
            m_sessions->finishEditing();
            if (const auto id = m_store.notes().selectedID())
                m_sessions->select(*id, std::nullopt);
        }
        syncRows();
        syncDocument();
        syncEditors();
    });
    connect(&app.navigation(), &Navigation::selectedSectionChanged, this, [this] {
        // Leaving the section publishes what was typed. The sync that follows then takes the right
        // to the keyboard from both fields.
        if (m_app && m_app->navigation().selectedSection() != WorkspaceSection::notes && m_sessions)
            m_sessions->finishEditing();
        syncEditors();
    });
    connect(&app.navigation(), &Navigation::pageChanged, this, &NotesPane::syncEditors);
    connect(&sessions, &NoteEditorSessions::activeFieldChanged, this, &NotesPane::syncEditors);
    connect(&review, &NoteTaskReview::sourceChanged, this, &NotesPane::syncReview);
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            [this](const QString& name, QObject* sender) {
                // Another store's notification is ignored. The search text belongs to the
                // workspace, so the field and the rows take it over from the one just put in
                // place.
                if (name == notification::workspaceReplaced && sender == &m_store)
                    setSearch(m_store.workspace().noteSearch);
            });

    // The pane opens on the note the store has selected.
    if (const auto id = store.notes().selectedID())
        sessions.select(*id, std::nullopt);
    // The signal this sends reaches setSearch() with the text m_search already holds, so nothing
    // is saved.
    m_searchField->setText(m_search);
    syncRows();
    syncDocument();
    // Ends in syncEditors(), which puts the selected note's sessions into the hosts for the first
    // time.
    syncReview();
}

NotesPane::~NotesPane()
{
    // The editors stay with their sessions for the next pane.
    m_titleHost->removeSession();
    m_bodyHost->removeSession();
}

void NotesPane::buildToolbar()
{
    const bool labels = m_store.settings().current().showLabels;
    auto* layout = new QHBoxLayout(m_toolbar);
    layout->setContentsMargins(18, 0, 18, 0);
    layout->setSpacing(14);
    // This button and the next both call toggleList(). relayout() shows at most one of them,
    // depending on whether the list or the note fills a narrow pane.
    m_showList = new VelmoAction(
        QStringLiteral("sidebar.left"), QStringLiteral("Notes list"), labels, QStringLiteral("Notes"), false,
        [this] { toggleList(); }, m_toolbar);
    m_backToNote = new VelmoAction(
        QStringLiteral("chevron.right"), QStringLiteral("Back to note"), labels, QStringLiteral("Back"), false,
        [this] { toggleList(); }, m_toolbar);
    m_delete = new VelmoAction(
        QStringLiteral("trash"), QStringLiteral("Delete note"), labels, QStringLiteral("Delete"), false,
        [this] { deleteNote(); }, m_toolbar);
    m_newNote = new VelmoAction(
        QStringLiteral("square.and.pencil"), QStringLiteral("New note"), labels, QStringLiteral("New note"), false,
        [this] { newNote(); }, m_toolbar);
    layout->addWidget(m_showList);
    layout->addWidget(m_backToNote);
    layout->addStretch(1);
    layout->addWidget(m_delete);
    layout->addWidget(m_newNote);

    auto* row = new QHBoxLayout(m_makeTasksRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    m_makeTasks = new VelmoAction(
        QStringLiteral("sparkles"), QStringLiteral("Turn note into tasks with AI"), labels,
        QStringLiteral("Make tasks"), false,
        [this] {
            // The note is looked up at the click, not when the button is made, so the button
            // serves whichever note is open then.
            if (const Note* note = selectedNote())
                draftTasks(note->id);
        },
        m_makeTasksRow);
    row->addWidget(m_makeTasks);
}

void NotesPane::showToolbarLabels()
{
    // The buttons stay, so one holding the keyboard focus keeps it.
    const bool labels = m_store.settings().current().showLabels;
    for (VelmoAction* action : {m_showList, m_backToNote, m_delete, m_newNote, m_makeTasks})
        action->setShowsLabel(labels);
}

VelmoAction* NotesPane::listToggleButton() const
{
    // The button may be hidden: relayout() shows neither in a wide pane or without a selected
    // note.
    return m_showsList ? m_backToNote : m_showList;
}

const Note* NotesPane::selectedNote() const
{
    // The result points into the store's list, so it should be fetched again after anything that
    // may change the notes. It is null with no selection, and also when the selected id is not in
    // the list.
    const auto id = m_store.notes().selectedID();
    if (!id)
        return nullptr;
    for (const Note& note : m_store.notes().list())
        if (note.id == *id)
            return &note;
    return nullptr;
}

NotesPaneGeometry NotesPane::geometry() const
{
    return NotesPaneGeometry::forSize(width(), height());
}

std::vector<const Note*> NotesPane::matchingNotes() const
{
    return NoteListing::matchingNotes(m_store.notes().list(), m_search);
}

// ---- State

void NotesPane::setSearch(const QString& text)
{
    // Typing arrives with the field already up to date. A call from code sets the field first,
    // whose textChanged signal enters this method again; that inner call saves and refreshes, and
    // the outer one then finds m_search equal and stops.
    if (m_searchField->text() != text)
        m_searchField->setText(text);
    if (m_search == text)
        return;
    m_search = text;
    m_store.updateWorkspace([&](SavedWorkspace& w) { w.noteSearch = text; });
    m_store.scheduleSave();
    syncRows();
}

void NotesPane::setShowsList(bool shows)
{
    // An unchanged value returns before the save and the layout, so callers that need the editors
    // refreshed regardless must do it themselves, as newNote() does.
    if (m_showsList == shows)
        return;
    m_showsList = shows;
    m_store.updateWorkspace([&](SavedWorkspace& w) { w.noteListVisible = shows; });
    m_store.scheduleSave();
    // The layout comes first, so the document is visible before syncEditors() may offer one of its
    // fields the keyboard.
    relayout();
    syncEditors();
}

// ---- Commands

void NotesPane::endEditing()
{
    // The note editors publish first, then the other editing sessions of the application are
    // flushed. Commands call this before they read or change notes, so they work on the text as
    // typed.
    if (m_sessions)
        m_sessions->finishEditing();
    if (m_app)
        m_app->editing().flushEditing();
}

void NotesPane::newNote()
{
    if (!m_app)
        return;
    endEditing();
    // An active search would filter the new, empty note out of the list.
    setSearch(QString());
    const QUuid id = m_store.notes().create(QString(), QString());
    m_app->navigation().activateSection(WorkspaceSection::notes);
    // Naming the title here, after the note was created, overrides the remembered field that the
    // selection handler asks for if creating the note changes the selection.
    if (m_sessions)
        m_sessions->select(id, NoteEditorField::title);
    setShowsList(false);
    // Needed because setShowsList() does nothing when the list was already hidden.
    syncEditors();
}

void NotesPane::deleteNote()
{
    if (!m_app)
        return;
    // Runs before the removal, so the record kept for undo holds the last words typed.
    endEditing();
    const auto id = m_store.notes().selectedID();
    if (!id)
        return;
    const auto deleted = m_store.notes().remove(*id);
    if (!deleted)
        return;
    // Undo can be chosen after this pane is gone, so the callback holds the record and a guarded
    // pointer to the store, never the pane.
    const QPointer<AppStore> store(&m_store);
    m_app->messages().notifyUndo(QStringLiteral("Note deleted"), [store, record = *deleted] {
        if (store)
            store->notes().restoreDeleted(record);
    });
}

void NotesPane::openNote(const QUuid& id)
{
    if (!m_app)
        return;
    endEditing();
    if (m_sessions)
        m_sessions->select(id, std::nullopt);
    m_app->navigation().selectNote(id);
    // Also serves a click on the note that is already selected: in a narrow pane it leads back
    // from the list to the document.
    setShowsList(false);
}

void NotesPane::toggleList()
{
    endEditing();
    setShowsList(!m_showsList);
}

void NotesPane::draftTasks(const QUuid& id)
{
    if (!m_app)
        return;
    // An isolated workspace gets a message and stops here, before any text is published or the
    // selection moves.
    if (m_shell.isIsolated) {
        m_app->messages().notify(NoteAIError::isolatedWorkspaceMessage);
        return;
    }
    endEditing();
    const auto found = std::find_if(m_store.notes().list().begin(), m_store.notes().list().end(),
                                    [&](const Note& note) { return note.id == id; });
    if (found == m_store.notes().list().end())
        return;
    // Copied before navigating, because the handlers that run on a selection change may alter the
    // list the iterator points into.
    const Note note = *found;
    m_app->navigation().selectNote(id);
    if (m_review)
        m_review->begin(note);
}

void NotesPane::reviewCompleted(int added)
{
    // A review that added nothing leaves the user on the note, with no message.
    if (!m_app || added <= 0)
        return;
    m_app->messages().notify(QStringLiteral("%1 %2").arg(added).arg(added == 1 ? QStringLiteral("task added")
                                                                               : QStringLiteral("tasks added")));
    // A leftover task search could hide the tasks just added.
    m_app->navigation().setTaskSearch(QString());
    m_app->editing().flushEditing();
    m_app->navigation().activateSection(WorkspaceSection::tasks);
}

// ---- Keeping the views in step

void NotesPane::syncRows()
{
    const bool wasEmpty = m_matching.empty();
    m_matching.clear();
    // Notes are copied, not pointed to, since the list builds rows later, while scrolling, when
    // the store may have changed.
    for (const Note* note : matchingNotes())
        m_matching.push_back(*note);
    m_emptyList->setText(NoteListing::emptyText(m_search));
    m_emptyList->setVisible(m_matching.empty());
    m_scroll->setVisible(!m_matching.empty());
    m_clearSearch->setVisible(!m_search.isEmpty());

    // Every note's height at the list's width, from its excerpt; both are kept while the note's
    // text and the width stay, so typing into one note measures only that one.
    const int width = rowWidth();
    // Remembered for eventFilter(), which measures again when the width differs from this one.
    m_measuredAt = width;
    const QFont font = m_list->font();
    std::vector<LazyRowList::Entry> entries;
    entries.reserve(m_matching.size());
    // Built afresh and swapped in at the end, so measures of deleted notes do not pile up. Notes
    // filtered out by the search lose theirs too and are measured again when they return.
    QHash<QUuid, RowMeasure> measures;
    measures.reserve(qsizetype(m_matching.size()));
    for (const Note& note : m_matching) {
        RowMeasure measure = m_measures.value(note.id);
        // A cheap test for an unchanged body: copies of a QString share their buffer until one is
        // modified, so the address, size and modification time are compared instead of the text.
        if (measure.body != note.body.constData() || measure.bodySize != note.body.size()
            || measure.modifiedAt != note.modifiedAt) {
            measure = {
                note.body.constData(), note.body.size(), note.modifiedAt, NoteListing::excerpt(note.body), -1, 0};
        }
        // A changed body arrives here with width -1 and is always measured. When just the pane's
        // width changed, the stored excerpt is reused and only its wrapping is worked out again.
        if (measure.width != width) {
            measure.width = width;
            measure.height = NoteRow::heightFor(font, measure.excerpt, width);
        }
        entries.push_back({note.id.toString(), measure.height + 2});
        measures.insert(note.id, measure);
    }
    m_measures = std::move(measures);

    const LazyRowList::Changed changed = m_list->setEntries(std::move(entries));
    // The row that had the keyboard is gone. The focus goes to the first row, or to the search
    // field when no row is built or the first cannot be revealed.
    if (changed.focusLeft) {
        QWidget* next = m_list->built().empty() ? static_cast<QWidget*>(m_searchField) : m_list->reveal(0);
        (next ? next : m_searchField)->setFocus(Qt::TabFocusReason);
    }
    // With no rows there was nothing to scroll, so the saved offset is applied when the first ones
    // appear.
    if (wasEmpty && !m_matching.empty())
        m_memory->scheduleRestore();
}

void NotesPane::orderTabs()
{
    m_rows.clear();
    for (const LazyRowList::Built& built : m_list->built())
        m_rows.push_back(static_cast<NoteRow*>(built.row));
    // Tab follows the screen: the search, then the rows built, top to bottom.
    QWidget* previous = m_clearSearch;
    // Each call places its second widget right after its first, so the chain grows as search,
    // clear button, row 1, row 2. It has to be rebuilt whenever scrolling changes which rows
    // exist.
    QWidget::setTabOrder(m_searchField, m_clearSearch);
    for (NoteRow* row : m_rows) {
        QWidget::setTabOrder(previous, row);
        previous = row;
    }
}

void NotesPane::syncDocument()
{
    const Note* note = selectedNote();
    m_noNote->setVisible(!note);
    m_note->setVisible(note);
    if (note) {
        m_date->setText(dayAndTime(note->modifiedAt));
        m_makeTasks->setEnabled(NoteListing::canDraftTasks(*note));
    }
    // The title's height and the toolbar buttons shown depend on the selected note, so the layout
    // follows each refresh.
    relayout();
}

void NotesPane::syncEditors()
{
    if (!m_sessions || !m_app)
        return;
    const Note* note = selectedNote();
    if (!note) {
        m_titleHost->removeSession();
        m_bodyHost->removeSession();
        return;
    }
    const bool reviewOpen = m_review && m_review->isOpen();
    const bool shown = !reviewOpen && m_app->navigation().page() == AppPage::tasks
                       && m_app->navigation().selectedSection() == WorkspaceSection::notes;
    // In a narrow pane the list covers the note, and a field out of sight must not take the
    // keyboard.
    const bool documentShown = geometry().wide || !m_showsList;
    const ColorScheme scheme = DashboardPalette::isDark(palette()) ? ColorScheme::dark : ColorScheme::light;
    const NoteEditorField active = m_sessions->activeField();
    // At most one of the two hosts may take the focus, because the active field is a single value.
    // The size 20 given here must agree with the font in titleHeight(), or the title's box will
    // not fit its text.
    m_titleHost->update(NoteNativeEditor{note->id, NoteEditorField::title,
                                         shown && documentShown && active == NoteEditorField::title, 20, 2, scheme});
    m_bodyHost->update(NoteNativeEditor{note->id, NoteEditorField::body,
                                        shown && documentShown && active == NoteEditorField::body, 15, 4, scheme});
}

void NotesPane::syncReview()
{
    const bool open = m_review && m_review->isOpen();
    // Made when a review first opens and kept afterwards; closing just hides it.
    if (open && !m_reviewView && m_review) {
        m_reviewView = new NoteTaskReviewView(
            *m_review, m_store, [this](int added) { reviewCompleted(added); }, this);
        m_reviewView->setGeometry(rect());
    }
    if (!open) {
        if (m_reviewView)
            m_reviewView->hide();
    }
    // The note's views stay alive under the review, but the keyboard leaves them.
    if (open && m_content->isAncestorOf(QApplication::focusWidget()))
        QApplication::focusWidget()->clearFocus();
    m_content->setVisible(!open);
    if (open) {
        m_reviewView->sync();
        m_reviewView->show();
        m_reviewView->raise();
    }
    // The shell hears of changes only, not of each refresh. showEvent() covers a pane that appears
    // without a change.
    if (open != m_reviewWasOpen && m_shell.setReviewing)
        m_shell.setReviewing(open);
    m_reviewWasOpen = open;
    syncEditors();
}

double NotesPane::titleHeight(const QString& title, double documentWidth, double documentHeight) const
{
    QFont font = QApplication::font();
    font.setPointSizeF(20);
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double wrap = NotesPaneGeometry::titleWrapWidth(documentWidth);
    // An empty title counts as 0 here, and NotesPaneGeometry decides what height that gets.
    const double measured =
        title.isEmpty() ? 0 : metrics.boundingRect(QRectF(0, 0, wrap, 1e7), Qt::TextWordWrap, title).height();
    return NotesPaneGeometry::titleHeight(measured, documentHeight);
}

void NotesPane::relayout()
{
    // A resize can arrive while the constructor is still building; this button is the last widget
    // the layout needs.
    if (!m_makeTasks)
        return;
    m_content->setGeometry(rect());
    if (m_reviewView)
        m_reviewView->setGeometry(rect());
    const NotesPaneGeometry g = geometry();
    const Note* note = selectedNote();
    // A wide pane shows both sides. A narrow one shows exactly one, and without a note that is the
    // list, even when m_showsList is false.
    const bool listShown = g.wide || m_showsList || !note;
    const bool documentShown = g.wide || (!m_showsList && note);

    m_showList->setVisible(!g.wide && note && !m_showsList);
    m_backToNote->setVisible(!g.wide && note && m_showsList);
    m_delete->setVisible(note && (g.wide || !m_showsList));

    const int x = int(std::lround((width() - g.contentWidth) / 2));
    const int w = int(std::lround(g.contentWidth));
    const int top = int(std::lround(g.topPadding));
    const int h = int(std::lround(g.documentHeight));
    m_toolbar->setGeometry(x, top, w, 38);
    m_toolbarDivider->setGeometry(x, top + 38, w, 1);
    // 38 for the toolbar plus 1 for its divider.
    const int rowTop = top + 39;
    const int listWidth = g.wide ? int(std::lround(g.listWidth)) : w;
    m_listColumn->setVisible(listShown);
    m_listDivider->setVisible(g.wide);
    m_document->setVisible(documentShown);
    if (g.wide) {
        // List, divider and document fill the width exactly: with w = 900 and a list of 260, the
        // divider takes 1 and the document the other 639.
        m_listColumn->setGeometry(x, rowTop, listWidth, h);
        m_listDivider->setGeometry(x + listWidth, rowTop, 1, h);
        m_document->setGeometry(x + listWidth + 1, rowTop, w - listWidth - 1, h);
    } else {
        m_listColumn->setGeometry(x, rowTop, w, h);
        m_document->setGeometry(x, rowTop, w, h);
    }

    // The open note: its date, title, body and "Make tasks", padded 18 at the sides.
    const double d = g.wide ? g.documentWidth : g.contentWidth;
    // The children are sized from m_document, so its own geometry has to be set first, as above.
    m_noNote->setGeometry(m_document->rect());
    m_note->setGeometry(m_document->rect());
    const int inner = std::max(m_document->width() - 36, 0);
    const int p = int(std::lround(g.documentPadding));
    const int dateHeight = QFontMetrics(m_date->font()).height();
    int y = p;
    m_date->setGeometry(18, y, inner, dateHeight);
    y += dateHeight + std::min(p, 10);
    const int titleHeight = int(std::lround(this->titleHeight(note ? note->title : QString(), d, g.documentHeight)));
    m_titleHost->setGeometry(18, y, inner, titleHeight);
    y += titleHeight;
    const int actionsHeight = m_makeTasks->sizeHint().height();
    // The body takes what is left. In a document 600 high, with y at 110 and actions of 30, it
    // gets 600 - 6 - 30 - 110 = 454; the button row then ends at 594, 6 above the edge. A pane too
    // small gives 0, not a negative height.
    const int bodyHeight = std::max(m_document->height() - 6 - actionsHeight - y, 0);
    m_bodyHost->setGeometry(18, y, inner, bodyHeight);
    m_makeTasksRow->setGeometry(18, y + bodyHeight, inner, actionsHeight);
}

void NotesPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
    // Crossing between narrow and wide can uncover or cover the note, which changes whether its
    // fields may take the keyboard.
    syncEditors();
}

int NotesPane::rowWidth() const
{
    // A viewport of 300 gives 288. One of 100, as may occur before the first layout, gives the
    // floor of 120.
    return std::max(m_scroll->viewport()->width() - 12, 120);
}

bool NotesPane::eventFilter(QObject* watched, QEvent* event)
{
    // Excerpts wrap at the list's width: a new width can change every row's height.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && rowWidth() != m_measuredAt)
        syncRows();
    return QWidget::eventFilter(watched, event);
}

void NotesPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Sent on each showing, even if nothing changed, so the shell's flag matches the review as
    // this pane finds it.
    if (m_shell.setReviewing)
        m_shell.setReviewing(m_review && m_review->isOpen());
    syncEditors();
}

void NotesPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hidden editors must not keep unpublished text, for instance a composition in progress.
    if (m_sessions)
        m_sessions->finishEditing();
}

} // namespace velmo

#include "moc_NotesPane.cpp"
