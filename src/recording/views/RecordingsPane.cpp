#include "RecordingsPane.h"

#include "RecordingControls.h"
#include "RecordingLocalModels.h"
#include "RecordingPageModels.h"

#include "common/AsyncOutcome.h"
#include "recording/RecordingAccount.h"
#include "recording/RecordingController.h"
#include "ui/DashboardControls.h"
#include "ui/InPlaceConfirmation.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace velmo {

namespace {

// A control Tab stops at: it takes the focus by Tab and hands it to nobody else.
bool tabStop(const QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy();
}

bool reachable(const QWidget* widget)
{
    return widget->isVisible() && widget->isEnabled();
}

void collectControls(QWidget* widget, QList<QWidget*>& controls);

// A layout's widgets in the order it shows them: a row leading to trailing (mirrored rows
// are mirrored by the layout itself), a column top to bottom, a grid row by row.
void collectLayout(QLayout* layout, QList<QWidget*>& controls, QSet<QWidget*>& placed)
{
    std::vector<std::pair<std::pair<int, int>, QLayoutItem*>> items;
    auto* grid = qobject_cast<QGridLayout*>(layout);
    for (int index = 0; index < layout->count(); ++index) {
        std::pair<int, int> position{index, 0};
        if (grid) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(index, &row, &column, &rows, &columns);
            position = {row, column};
        }
        items.emplace_back(position, layout->itemAt(index));
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [position, item] : items) {
        if (QWidget* widget = item->widget()) {
            placed.insert(widget);
            collectControls(widget, controls);
        } else if (QLayout* inner = item->layout()) {
            collectLayout(inner, controls, placed);
        }
    }
}

// The controls of `widget` and inside it, as they are seen: its layout's order, then the
// children it places itself (a scroll area's content, cards laid out by hand), top to bottom
// and leading to trailing.
void collectControls(QWidget* widget, QList<QWidget*>& controls)
{
    if (tabStop(widget))
        controls.append(widget);
    QSet<QWidget*> placed;
    if (QLayout* layout = widget->layout())
        collectLayout(layout, controls, placed);
    QList<QWidget*> rest;
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow() && !placed.contains(w))
            rest.append(w);
    const bool mirrored = widget->layoutDirection() == Qt::RightToLeft;
    std::stable_sort(rest.begin(), rest.end(), [mirrored](const QWidget* a, const QWidget* b) {
        if (a->geometry().top() != b->geometry().top())
            return a->geometry().top() < b->geometry().top();
        return mirrored ? a->geometry().right() > b->geometry().right() : a->geometry().left() < b->geometry().left();
    });
    for (QWidget* child : rest)
        collectControls(child, controls);
}

// The first control a user would act on in `view`: a scroll area only lends the keys that
// scroll it, so it is passed over.
QWidget* firstControlIn(QWidget* view)
{
    QList<QWidget*> controls;
    collectControls(view, controls);
    for (QWidget* control : controls)
        if (reachable(control) && !qobject_cast<QAbstractScrollArea*>(control))
            return control;
    return nullptr;
}

RecordingsPaneModel::State paneState(const RecordingController& controller)
{
    const RecordingCloudLibrary& cloud = controller.cloudRecordings();
    RecordingsPaneModel::State state;
    state.phase = controller.take().phase();
    state.setupVisible = controller.setup().setupVisible();
    state.studioEditing = controller.studio().editingID().has_value();
    state.localPreviewSet = cloud.localPreviewID().has_value();
    // The account's takes on this computer, read in place: a library of years holds hundreds
    // of thousands, and the page asks on every change.
    const std::optional<QUuid> user = controller.account().userID();
    const std::vector<VelmoRecording>& recordings = controller.library().recordings;
    const auto pending = [&](const VelmoRecording& entry) { return RecordingLibrary::belongsTo(entry, user); };
    state.pendingRecordings = std::any_of(recordings.begin(), recordings.end(), pending);
    state.localPreviewPending =
        cloud.localPreviewID() && std::any_of(recordings.begin(), recordings.end(), [&](const VelmoRecording& entry) {
            return entry.id == *cloud.localPreviewID() && pending(entry);
        });
    state.previewSet = cloud.preview().has_value();
    state.libraryError = controller.cloudRecordings().error();
    state.signedIn = controller.isSignedIn();
    state.error = controller.status().error();
    if (const std::optional<QTime>& repeated = controller.status().repeatedAt())
        state.errorRepeated = RecordingStatus::repeatedText(*repeated);
    state.message = controller.status().message();
    return state;
}

QVBoxLayout* place(QVBoxLayout* column)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // An empty place takes no room (and no spacing beside it).
    holder->hide();
    column->addWidget(holder);
    return layout;
}

} // namespace

RecordingsPane::RecordingsPane(Services services, QWidget* parent) : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("recordingsPane"));
    setAccessibleName(QStringLiteral("Recordings"));
}

RecordingsPane::~RecordingsPane() = default;

QWidget* RecordingsPane::slotView(const QString& id) const
{
    const auto found = m_views.find(id);
    return found == m_views.end() || found->second->isHidden() ? nullptr : found->second;
}

void RecordingsPane::build()
{
    m_controller = &m_services.controller();
    RecordingController& controller = *m_controller;
    // Each part of the controller redraws what shows it; a hidden page reads nothing and
    // catches up when it appears.
    const auto whileShown = [this](void (RecordingsPane::*redraw)()) {
        return [this, redraw] {
            if (m_shown)
                (this->*redraw)();
        };
    };
    for (void (RecordingsPane::*redraw)() : {&RecordingsPane::refreshHeader, &RecordingsPane::refreshPlaces})
        connect(&controller.setup(), &RecordingSetup::changed, this, whileShown(redraw));
    connect(&controller.review(), &RecordingReview::changed, this, whileShown(&RecordingsPane::refreshPlaces));
    for (void (RecordingsPane::*redraw)() : {&RecordingsPane::refreshPlaces, &RecordingsPane::refreshStatus})
        connect(&controller.status(), &RecordingStatus::changed, this, whileShown(redraw));
    for (void (RecordingsPane::*redraw)() : {&RecordingsPane::refreshHeader, &RecordingsPane::refreshPlaces})
        connect(&controller.take(), &RecordingTake::changed, this, whileShown(redraw));
    for (void (RecordingsPane::*redraw)() : {&RecordingsPane::refreshHeader, &RecordingsPane::refreshPlaces})
        connect(&controller.studio(), &RecordingStudioSession::changed, this, whileShown(redraw));
    for (void (RecordingsPane::*redraw)() :
         {&RecordingsPane::refreshHeader, &RecordingsPane::refreshPlaces, &RecordingsPane::refreshLibraryError})
        connect(&controller.cloudRecordings(), &RecordingCloudLibrary::changed, this, whileShown(redraw));
    connect(&controller.account(), &RecordingAccount::changed, this, whileShown(&RecordingsPane::refreshLibraryError));
    // The screens and windows are listed again whenever Velmo becomes active while the page
    // is shown: a window opened meanwhile is offered.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (m_shown && state == Qt::ApplicationActive)
            m_controller->setup().loadSources(false);
    });

    auto* columnWidget = new QWidget;
    columnWidget->setMaximumWidth(1050);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(28);

    // The header: the title, Refresh and New recording.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Recordings"));
    title->setFont(DashboardControls::sizedFont(font(), 28, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    m_refresh = new RecordingButton(QString(), QStringLiteral("arrow.clockwise"), false, false);
    m_refresh->setAccessibleName(QStringLiteral("Refresh recordings"));
    m_refresh->setToolTip(QStringLiteral("Refresh recordings"));
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { startDetached(m_controller->loadLibrary()); });
    m_newRecording = new RecordingButton(QStringLiteral("New recording"), QStringLiteral("plus"), true, false);
    connect(m_newRecording, &QAbstractButton::clicked, this, [this] {
        m_controller->closePreview();
        m_controller->setup().setSetupVisible(true);
    });
    header->addWidget(m_refresh);
    header->addWidget(m_newRecording);
    column->addLayout(header);

    m_takePlace = place(column);
    m_mainPlace = place(column);

    m_libraryError = new QLabel;
    // The cloud's sentence is shown as it stands, never read as markup.
    m_libraryError->setTextFormat(Qt::PlainText);
    m_libraryError->setFont(DashboardControls::sizedFont(font(), 13));
    m_libraryError->setWordWrap(true);
    column->addWidget(m_libraryError);
    m_libraryRetry = new RecordingButton(QString(), QString(), false, false);
    connect(m_libraryRetry, &QAbstractButton::clicked, this, [this] {
        if (m_controller->isSignedIn())
            startDetached(m_controller->loadLibrary());
        else
            m_controller->account().signIn();
    });
    column->addWidget(m_libraryRetry, 0, Qt::AlignLeft);

    m_localPlace = place(column);

    m_status = new QLabel;
    // Moved by what changes above it (the cards of a library loaded again, the take's panel
    // going), a new sentence is kept in view until the user scrolls the page.
    m_status->installEventFilter(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(DashboardControls::sizedFont(font(), 13));
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    column->addStretch(1);

    auto* centred = new QWidget;
    auto* centring = new QHBoxLayout(centred);
    centring->setContentsMargins(0, 0, 0, 0);
    // The column is at most 1,050 wide and stands in the middle of a wider page.
    centring->addWidget(columnWidget);
    QScrollArea* scroll = DashboardControls::listScrollArea(centred, this);
    m_scroll = scroll;
    // It takes the focus for Page Up, Page Down, Home and End: a screen reader names it.
    scroll->setAccessibleName(QStringLiteral("Recordings"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    scroll->viewport()->installEventFilter(this);
    scroll->verticalScrollBar()->installEventFilter(this);
}

void RecordingsPane::showIn(QVBoxLayout* place, const QString& id, Qt::Alignment alignment)
{
    QWidget* holder = place->parentWidget();
    QWidget* shown = nullptr;
    if (!id.isEmpty()) {
        const auto made = m_views.find(id);
        if (made != m_views.end()) {
            shown = made->second;
        } else if (const RecordingsPaneSlots::Slot* slot = m_services.slots ? m_services.slots->find(id) : nullptr) {
            UrlOpener& opener = *m_services.opener;
            RecordingController& controller = *m_controller;
            shown =
                slot->make({.controller = controller,
                            .take = controller.take(),
                            .setup = controller.setup(),
                            .review = controller.review(),
                            .cloudLibrary = controller.cloudRecordings(),
                            .studio = controller.studio(),
                            .publication = controller.publication(),
                            .player = controller.player(),
                            .status = controller.status(),
                            .activity = controller.activity(),
                            .account = controller.account(),
                            .closePreview = [&controller] { controller.closePreview(); },
                            .opener = opener,
                            .askDiscard = [this](QWidget* asking) { askDiscard(asking); },
                            .askDelete = [this](const CloudRecording& recording,
                                                QWidget* asking) { askDelete(recording, asking); },
                            .askDiscardLocal = [this](const VelmoRecording& recording,
                                                      QWidget* asking) { askDiscardLocal(recording, asking); }},
                           holder);
            shown->hide();
            place->addWidget(shown, 0, alignment);
            m_views.emplace(id, shown);
        }
    }
    bool replaced = false;
    for (int index = 0; index < place->count(); ++index)
        if (QWidget* view = place->itemAt(index)->widget(); view && view != shown && !view->isHidden()) {
            view->hide();
            replaced = true;
        }
    if (shown && shown->isHidden()) {
        shown->show();
        replaced = true;
    }
    holder->setVisible(shown != nullptr);
    // Another view in the main place (the Studio for a review, a review for the library) opens
    // at its top, wherever the one before was scrolled to.
    if (replaced && shown && place == m_mainPlace)
        m_scroll->verticalScrollBar()->setValue(0);
}

void RecordingsPane::refreshHeader()
{
    RecordingController& controller = *m_controller;
    m_refresh->setEnabled(!controller.cloudRecordings().loading());
    m_newRecording->setVisible(!controller.setup().setupVisible() && controller.take().isIdle()
                               && !controller.studio().editingID() && !controller.studio().rendering());
}

void RecordingsPane::refreshPlaces()
{
    const RecordingsPaneModel::Slots slots = RecordingsPaneModel::slots(paneState(*m_controller));
    const QString takeBefore = std::exchange(m_takeShown, slots.take);
    const QString mainBefore = std::exchange(m_mainShown, slots.main);
    showIn(m_takePlace, slots.take, slots.take == RecordingsPaneSlots::setup ? Qt::AlignLeft : Qt::Alignment{});
    showIn(m_mainPlace, slots.main);
    showIn(m_localPlace, slots.localLibrary ? RecordingsPaneSlots::localLibrary : QString());
    followPlaces(takeBefore, mainBefore);
    if (m_controller->take().restartConfirmation() && !m_restartSheet)
        askRestart();
}

QList<QWidget*> RecordingsPane::tabOrder() const
{
    QList<QWidget*> controls;
    collectControls(const_cast<RecordingsPane*>(this), controls);
    controls.removeIf([this](const QWidget* control) { return control == this || !reachable(control); });
    return controls;
}

QWidget* RecordingsPane::openingControl(const QString& id) const
{
    QWidget* view = id.isEmpty() ? nullptr : slotView(id);
    if (!view)
        return nullptr;
    // Back from a review or a cloud recording, the user returns to the list they left.
    if (id == RecordingsPaneSlots::library)
        if (QWidget* list = slotView(RecordingsPaneSlots::localLibrary))
            if (QWidget* row = firstControlIn(list))
                return row;
    if (QWidget* chosen = RecordingsPaneSlots::openingControl(view); chosen && reachable(chosen))
        return chosen;
    return firstControlIn(view);
}

void RecordingsPane::followPlaces(const QString& takeBefore, const QString& mainBefore)
{
    // The place that opened last is where the focus goes, once the page has settled.
    if (!m_takeShown.isEmpty() && m_takeShown != takeBefore) {
        m_opened = m_takeShown;
        m_mainOpened = false;
    } else if (m_mainShown != mainBefore) {
        m_opened = m_mainShown;
        // The page's first view when it appears is no change of page.
        m_mainOpened = !mainBefore.isEmpty();
    } else {
        return;
    }
    settleFocusSoon();
}

void RecordingsPane::takeKeyboard()
{
    if (!m_controller)
        return;
    const QWidget* focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus) && focus->isVisible() && focus->isEnabled() && focus != m_scroll)
        return;
    m_opened = m_takeShown.isEmpty() ? m_mainShown : m_takeShown;
    m_mainOpened = true;
    settleFocusSoon();
}

void RecordingsPane::settleFocusSoon()
{
    // A turn later: a list shown just now builds its rows as it is laid out.
    if (std::exchange(m_settling, true))
        return;
    QTimer::singleShot(0, this, [this] {
        m_settling = false;
        settleFocus();
    });
}

void RecordingsPane::settleFocus()
{
    const QString opened = std::exchange(m_opened, QString());
    const bool mainOpened = std::exchange(m_mainOpened, false);
    const bool held = std::exchange(m_focusHeld, false);
    if (!m_shown)
        return;
    QWidget* focus = QApplication::focusWidget();
    bool moves = false;
    if (!focus)
        // A control hidden under the focus may have let it go altogether.
        moves = (held || mainOpened) && window()->isActiveWindow();
    else if (isAncestorOf(focus))
        // The control holding it went away with the page it stood on; or the main view changed
        // under it (a screen reader's Press moves no focus), and the user follows the page,
        // unless busy with the take or the new recording's card above it.
        moves = !focus->isVisible() || (mainOpened && !m_takePlace->parentWidget()->isAncestorOf(focus));
    else
        // The page's main view changed (a screen reader's Press on Preview or Back moves no
        // focus): the user follows it, unless busy typing elsewhere in the window.
        moves = mainOpened && focus->window() == window()
                && (!focus->isVisible()
                    || (!focus->inherits("QLineEdit") && !focus->inherits("QTextEdit")
                        && !focus->inherits("QPlainTextEdit")));
    if (!moves)
        return;
    // The view's own choice may still be waiting for what it controls (Play, until the
    // recording is open): the focus goes ahead to the view's first control and on to the
    // chosen one as soon as it can act.
    m_awaitedControl.clear();
    if (QWidget* view = opened.isEmpty() ? nullptr : slotView(opened))
        if (QWidget* chosen = RecordingsPaneSlots::openingControl(view);
            chosen && chosen->isVisible() && !chosen->isEnabled()) {
            m_awaitedControl = chosen;
            chosen->installEventFilter(this);
        }
    QWidget* target = openingControl(opened);
    if (!target)
        target = openingControl(m_takeShown);
    if (!target)
        target = openingControl(m_mainShown);
    if (!target)
        target = firstControlIn(this);
    if (target)
        target->setFocus(Qt::OtherFocusReason);
    m_awaitedFrom = target;
}

bool RecordingsPane::eventFilter(QObject* watched, QEvent* event)
{
    if (m_statusPinned) {
        const QEvent::Type type = event->type();
        if (watched == m_status && (type == QEvent::Move || type == QEvent::Resize) && m_status->isVisible())
            scrollIntoView(m_status);
        else if (m_scroll && (watched == m_scroll->viewport() || watched == m_scroll->verticalScrollBar())
                 && (type == QEvent::Wheel || type == QEvent::MouseButtonPress))
            // The user scrolls the page: it stays where they take it.
            m_statusPinned = false;
    }
    if (watched == m_disabledUnderFocus && event->type() == QEvent::EnabledChange && m_disabledUnderFocus->isEnabled()) {
        m_disabledUnderFocus->removeEventFilter(this);
        m_disabledUnderFocus.clear();
    }
    if (event->type() == QEvent::EnabledChange && watched == m_awaitedControl && m_awaitedControl->isEnabled()) {
        QWidget* chosen = m_awaitedControl;
        m_awaitedControl.clear();
        chosen->removeEventFilter(this);
        // Only while the focus still rests where the page put it.
        if (m_shown && chosen->isVisible() && QApplication::focusWidget() == m_awaitedFrom)
            chosen->setFocus(Qt::OtherFocusReason);
    }
    return QWidget::eventFilter(watched, event);
}

bool RecordingsPane::focusNextPrevChild(bool next)
{
    QWidget* current = QApplication::focusWidget();
    if (!current || !isAncestorOf(current))
        return QWidget::focusNextPrevChild(next);
    if (current->isVisible() && !current->isEnabled() && current != m_disabledUnderFocus) {
        // A control disabled under the focus while it works (the Camera switch while the
        // camera starts or stops) keeps it, and the user goes on from there once it is back.
        // Tab from it while it is still disabled moves along the page.
        if (m_disabledUnderFocus)
            m_disabledUnderFocus->removeEventFilter(this);
        m_disabledUnderFocus = current;
        current->installEventFilter(this);
        return true;
    }
    if (!current->isVisible()) {
        // The control went away under the focus (Stop & share as the take ends, Preview as
        // the review opens). The places are about to change, or have: the focus waits a turn
        // and then goes to the page shown then, rather than to the window's first button. (A
        // control only disabled hands it on along the page as Tab does.)
        m_focusHeld = true;
        settleFocusSoon();
        return true;
    }
    const QList<QWidget*> order = tabOrder();
    qsizetype index = -1;
    for (QWidget* widget = current; widget && widget != this && index < 0; widget = widget->parentWidget())
        index = order.indexOf(widget);
    if (index < 0)
        return QWidget::focusNextPrevChild(next);
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    const qsizetype target = index + (next ? 1 : -1);
    if (target >= 0 && target < order.size()) {
        order[target]->setFocus(reason);
        return true;
    }
    // Past the page's last (or before its first) control: whatever the window has next.
    QWidget* candidate = current;
    for (int step = 0; step < 4096; ++step) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == current)
            break;
        if (candidate != this && !isAncestorOf(candidate) && candidate->window() == window() && tabStop(candidate)
            && reachable(candidate)) {
            candidate->setFocus(reason);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void RecordingsPane::refreshLibraryError()
{
    const RecordingsPaneModel::Slots slots = RecordingsPaneModel::slots(paneState(*m_controller));
    // "Try again" keeps the keyboard while the library loads again (waiting, not gone): the
    // user meets it again where they were if the load fails once more, and the page hands the
    // keyboard on only once the line goes for good.
    const bool retrying = !slots.libraryError && m_controller->cloudRecordings().loading()
                          && m_libraryRetry->isVisible() && QApplication::focusWidget() == m_libraryRetry;
    m_libraryError->setVisible(slots.libraryError.has_value());
    m_libraryRetry->setVisible(slots.libraryError.has_value() || retrying);
    m_libraryRetry->setEnabled(!retrying);
    if (slots.libraryError && m_libraryError->text() != *slots.libraryError) {
        m_libraryError->setText(*slots.libraryError);
        scrollIntoView(m_libraryError);
    }
    if (slots.libraryError && m_libraryRetry->text() != slots.libraryErrorButton) {
        m_libraryRetry->setText(slots.libraryErrorButton);
        m_libraryRetry->setAccessibleName(slots.libraryErrorButton);
    }
}

void RecordingsPane::refreshStatus()
{
    const RecordingsPaneModel::Slots slots = RecordingsPaneModel::slots(paneState(*m_controller));
    m_status->setVisible(slots.status.has_value());
    if (m_status->text() != slots.status.value_or(QString())) {
        m_status->setText(slots.status.value_or(QString()));
        // What an action said is shown where the user is looking: the line is at the page's end.
        m_statusPinned = slots.status.has_value();
        if (slots.status)
            scrollIntoView(m_status);
    }
    const Qt::TextInteractionFlags interaction =
        slots.statusSelectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction;
    if (m_status->textInteractionFlags() != interaction)
        m_status->setTextInteractionFlags(interaction);
}

void RecordingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || m_shown)
        return;
    m_shown = true;
    if (!m_controller)
        build();
    appear();
}

void RecordingsPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_shown)
        return;
    m_shown = false;
    // The whole dashboard going away is no leave of the page: closed by the user, the
    // recording feature closes what a leave would; gone by hover, the card and its preview
    // stay for when it comes back. Another section or page is a leave.
    if (window()->isVisible())
        leave();
}

void RecordingsPane::appear()
{
    // Fresh lists of screens and windows (without asking for access) and of the cloud's recordings.
    m_controller->setup().loadSources(false);
    startDetached(m_controller->loadLibrary());
    refreshHeader();
    refreshPlaces();
    refreshLibraryError();
    refreshStatus();
}

void RecordingsPane::leave()
{
    m_controller->leavePage();
}

void RecordingsPane::askDiscard(QWidget* asking)
{
    auto* sheet = new InPlaceConfirmation(RecordingPageText::discardTitle, RecordingPageText::discardDetail,
                                          asking ? asking : slotView(RecordingsPaneSlots::takePanel));
    QPushButton* discard = sheet->addButton(QStringLiteral("Discard"), InPlaceConfirmation::Role::destructive);
    sheet->addButton(QStringLiteral("Cancel"), InPlaceConfirmation::Role::cancel);
    connect(discard, &QPushButton::clicked, this, [this] { startDetached(m_controller->stop(true)); });
    sheet->open();
}

void RecordingsPane::askDelete(const CloudRecording& recording, QWidget* asking)
{
    // Asked inside the card that asked: the card itself holds the question.
    QWidget* card = asking;
    while (card && !card->inherits("velmo::CloudRecordingCard"))
        card = card->parentWidget();
    auto* sheet = new InPlaceConfirmation(RecordingPageText::deleteTitle, RecordingPageText::deleteDetail(recording.title),
                                          asking, card);
    QPushButton* remove = sheet->addButton(QStringLiteral("Delete"), InPlaceConfirmation::Role::destructive);
    sheet->addButton(QStringLiteral("Cancel"), InPlaceConfirmation::Role::cancel);
    connect(remove, &QPushButton::clicked, this,
            [this, recording] { startDetached(m_controller->publication().deleteFromCloud(recording)); });
    sheet->open();
}

void RecordingsPane::askDiscardLocal(const VelmoRecording& recording, QWidget* asking)
{
    // Asked beside the row's options, whose menu asked it, inside the panel: a window of its
    // own took the panel's place as the active window and the panel went away with it.
    auto* sheet = new InPlaceConfirmation(RecordingLocalText::discardTitle, RecordingLocalText::discardDetail,
                                          asking ? asking : this);
    QPushButton* trash = sheet->addButton(RecordingLocalText::discardButton, InPlaceConfirmation::Role::destructive);
    sheet->setDefaultButton(sheet->addButton(QStringLiteral("Cancel"), InPlaceConfirmation::Role::cancel));
    // The take as it was when the user asked: the trash finds it by id, and does nothing
    // while it is busy (shared, or a Studio save renders).
    connect(trash, &QPushButton::clicked, this, [this, recording] { m_controller->review().trash(recording); });
    sheet->open();
}

void RecordingsPane::askRestart()
{
    // Asked in the take's panel, where the restart was chosen.
    QWidget* panel = slotView(RecordingsPaneSlots::takePanel);
    auto* sheet = new InPlaceConfirmation(RecordingPageText::restartTitle, RecordingPageText::restartDetail,
                                          panel ? panel : this, panel);
    QPushButton* keep = sheet->addButton(QStringLiteral("Keep this take"), InPlaceConfirmation::Role::cancel);
    QPushButton* restart = sheet->addButton(QStringLiteral("Discard & start over"),
                                            InPlaceConfirmation::Role::destructive);
    sheet->setDefaultButton(keep);
    connect(restart, &QPushButton::clicked, this, [this] { startDetached(m_controller->confirmRestart()); });
    // However the question closes other than by starting over, the take is kept.
    connect(sheet, &InPlaceConfirmation::finished, this, [this, sheet, restart] {
        if (sheet->clickedButton() != restart)
            m_controller->take().dismissRestart();
    });
    m_restartSheet = sheet;
    sheet->open();
}

} // namespace velmo

#include "moc_RecordingsPane.cpp"
