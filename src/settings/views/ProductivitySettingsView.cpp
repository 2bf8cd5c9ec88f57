/*
 * Ties a column of controls to the store's settings in both directions. A change by the user goes
 * through writeSettings or one of the exclusion methods into the settings store's update(), and
 * the store's changed signal runs refresh(), which puts the stored values into the controls with
 * their signals blocked. The exclusion rows are handled apart from the rest and are remade just
 * when the list differs from the one last shown. The view context is held by a QPointer, so
 * callbacks that may run late test it before use.
 */
#include "ProductivitySettingsView.h"

#include "SettingsServices.h"
#include "WorkspaceDataSection.h"
#include "ui/SettingsControls.h"

#include "platform/FileChooser.h"
#include "settings/SettingsText.h"
#include "store/AppStore.h"
#include "ui/ApplicationControl.h"
#include "ui/VelmoAction.h"
#include "ui/ViewContext.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velmo {

namespace {

// A row of a text and a picker at its end.
QComboBox* addPickerLine(const QString& title, int width, QVBoxLayout* column, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    QLabel* label = SettingsControls::text(title, 13, parent);
    row->addWidget(label, 1);
    QComboBox* picker = SettingsControls::menuPicker(title, width, parent);
    // The buddy links the text to the picker, so a screen reader can name the picker by it.
    label->setBuddy(picker);
    row->addWidget(picker);
    column->addLayout(row);
    return picker;
}

} // namespace

ProductivitySettingsView::ProductivitySettingsView(ViewContext& views, SettingsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_views(&views)
    , m_services(services)
{
    AppStore& store = views.store();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    // Each connection below keeps its own copy of this lambda, so it outlives the constructor. The
    // changes passed to it capture their value by reference, which relies on update() running them
    // before it returns.
    const auto writeSettings = [this](const std::function<void(Settings&)>& change) {
        if (m_views)
            m_views->store().settings().update(change);
    };

    // Interaction
    column->addWidget(SettingsControls::sectionTitle(SettingsText::interaction, this));
    m_hoverDelay = addPickerLine(SettingsText::closeAfterLeaving, 140, column, this);
    for (const auto& choice : SettingsText::hoverDelays)
        m_hoverDelay->addItem(choice.label, choice.value);
    // QComboBox emits activated when the user picks an item, not when code selects one, so
    // refresh() cannot trigger this write. The number of seconds comes from the item's data; the
    // label is for display.
    connect(m_hoverDelay, &QComboBox::activated, this, [this, writeSettings](int index) {
        const double seconds = m_hoverDelay->itemData(index).toDouble();
        writeSettings([&](Settings& s) { s.hoverDismissDelay = seconds; });
    });
    m_keepOpen = SettingsControls::addSwitchLine(SettingsText::keepOpen, column, this);
    // Unlike activated, toggled is also emitted by setChecked(), which is why refresh() has to
    // block the switches.
    connect(m_keepOpen, &QCheckBox::toggled, this,
            [writeSettings](bool on) { writeSettings([&](Settings& s) { s.keepOpenWhileEditing = on; }); });
    auto* sizes = new QHBoxLayout;
    auto* large = SettingsControls::button(SettingsText::largeWindow, this);
    connect(large, &QPushButton::clicked, this, [this] {
        if (m_views && m_views->application())
            m_views->application()->useLargeDashboardSize();
    });
    sizes->addWidget(large);
    auto* reset = SettingsControls::button(SettingsText::resetWindow, this);
    connect(reset, &QPushButton::clicked, this, &ProductivitySettingsView::resetWindowSize);
    sizes->addWidget(reset);
    sizes->addStretch(1);
    column->addLayout(sizes);
    column->addWidget(SettingsControls::caption(SettingsText::windowCaption, this));
    column->addWidget(SettingsControls::divider(this));

    // Timing
    column->addWidget(SettingsControls::sectionTitle(SettingsText::timing, this));
    m_startNext = SettingsControls::addSwitchLine(SettingsText::startNext, column, this);
    connect(m_startNext, &QCheckBox::toggled, this,
            [writeSettings](bool on) { writeSettings([&](Settings& s) { s.startNextAutomatically = on; }); });
    m_pauseWhenIdle = SettingsControls::addSwitchLine(SettingsText::pauseWhenIdle, column, this);
    connect(m_pauseWhenIdle, &QCheckBox::toggled, this,
            [writeSettings](bool on) { writeSettings([&](Settings& s) { s.pauseWhenIdle = on; }); });
    // The number, its text and the caption share one parent widget, so refresh() can hide them
    // together while pausing when idle is off.
    m_idleRow = new QWidget(this);
    auto* idle = new QVBoxLayout(m_idleRow);
    idle->setContentsMargins(0, 0, 0, 0);
    auto* stepperRow = new QHBoxLayout;
    m_idleLabel = SettingsControls::text(QString(), 13, m_idleRow);
    stepperRow->addWidget(m_idleLabel, 1);
    m_idleMinutes = new QSpinBox(m_idleRow);
    // The range is set before valueChanged is connected. A new spin box holds 0, and if the
    // minimum is higher, setRange() moves the value and emits the signal; with the connection
    // already made, that would overwrite the stored minutes.
    m_idleMinutes->setRange(SettingsText::minimumIdleMinutes, SettingsText::maximumIdleMinutes);
    m_idleMinutes->setSingleStep(1);
    m_idleMinutes->setAccessibleName(QStringLiteral("Idle minutes"));
    m_idleMinutes->setFixedWidth(64);
    m_idleLabel->setBuddy(m_idleMinutes);
    // A spin box tracks the keyboard by default, so a typed number is written while it is being
    // typed, whenever the text so far is a value in range, as well as on each step of the arrows.
    connect(m_idleMinutes, &QSpinBox::valueChanged, this,
            [writeSettings](int minutes) { writeSettings([&](Settings& s) { s.idleMinutes = minutes; }); });
    stepperRow->addWidget(m_idleMinutes);
    idle->addLayout(stepperRow);
    idle->addWidget(SettingsControls::caption(SettingsText::idleCaption, m_idleRow));
    column->addWidget(m_idleRow);
    column->addWidget(SettingsControls::divider(this));

    // Clipboard privacy
    column->addWidget(SettingsControls::sectionTitle(SettingsText::clipboardPrivacy, this));
    m_expiry = addPickerLine(SettingsText::removeCopiesAfter, 120, column, this);
    for (const auto& choice : SettingsText::expiryDays)
        m_expiry->addItem(choice.label, choice.value);
    connect(m_expiry, &QComboBox::activated, this, [this, writeSettings](int index) {
        const qint64 days = m_expiry->itemData(index).toLongLong();
        writeSettings([&](Settings& s) { s.clipboardExpiryDays = days; });
    });
    column->addWidget(SettingsControls::caption(SettingsText::expiryCaption, this));
    // The rows have a container of their own, so they can be replaced or hidden without disturbing
    // the places of the widgets around them in the column.
    m_exclusions = new QWidget(this);
    m_exclusionRows = new QVBoxLayout(m_exclusions);
    m_exclusionRows->setContentsMargins(0, 0, 0, 0);
    m_exclusionRows->setSpacing(4);
    column->addWidget(m_exclusions);
    auto* entry = new QHBoxLayout;
    m_exclusionField = new QLineEdit(this);
    m_exclusionField->setPlaceholderText(SettingsText::exclusionPlaceholder);
    m_exclusionField->setAccessibleName(SettingsText::exclusionField);
    connect(m_exclusionField, &QLineEdit::returnPressed, this, &ProductivitySettingsView::addExclusion);
    entry->addWidget(m_exclusionField, 1);
    m_exclude = SettingsControls::button(SettingsText::exclude, this);
    // The field starts empty and textChanged has not been emitted yet, so the button needs its
    // first state set by hand.
    m_exclude->setEnabled(false);
    connect(m_exclude, &QPushButton::clicked, this, &ProductivitySettingsView::addExclusion);
    // A text of spaces alone trims to nothing and leaves the button disabled. Return in the field
    // still calls addExclusion(), so that method cannot rely on this check and does its own.
    connect(m_exclusionField, &QLineEdit::textChanged, this,
            [this](const QString& typed) { m_exclude->setEnabled(!typed.trimmed().isEmpty()); });
    entry->addWidget(m_exclude);
    auto* choose = SettingsControls::button(SettingsText::chooseApp, this);
    connect(choose, &QPushButton::clicked, this, &ProductivitySettingsView::chooseExcludedApp);
    entry->addWidget(choose);
    column->addLayout(entry);
    column->addWidget(SettingsControls::caption(SettingsText::exclusionsCaption, this));
    column->addWidget(SettingsControls::divider(this));

    // Recovery
    m_data = new WorkspaceDataSection(views, services, this);
    column->addWidget(m_data);

    // Keyboard
    column->addWidget(SettingsControls::sectionTitle(SettingsText::keyboard, this));
    QLabel* keys = SettingsControls::caption(SettingsText::keyboardLines, this);
    keys->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(keys);

    // This comes last because refresh() touches the controls made above, from the pickers to the
    // exclusion rows. The direct call shows the stored values the first time; later ones follow
    // the signal.
    connect(&store.settings(), &SettingsStore::changed, this, &ProductivitySettingsView::refresh);
    refresh();
}

void ProductivitySettingsView::refresh()
{
    if (!m_views)
        return;
    // Everything shown is read from the store, not from the control that was just used, so a
    // change made elsewhere appears here as well.
    const Settings& settings = m_views->store().settings().current();
    {
        // The switches act on `toggled`; showing the stored values writes nothing back.
        const QSignalBlocker blockDelay(m_hoverDelay), blockExpiry(m_expiry), blockIdle(m_idleMinutes);
        // The blockers last until the inner brace closes. Without them the first setChecked() that
        // flips a switch would call update() while the controls after it still show old values.
        const QSignalBlocker blockKeepOpen(m_keepOpen), blockStartNext(m_startNext), blockPause(m_pauseWhenIdle);
        // A stored value that is none of the choices selects none of them.
        SettingsControls::selectValue(m_hoverDelay, settings.hoverDismissDelay);
        SettingsControls::selectValue(m_expiry, settings.clipboardExpiryDays);
        m_keepOpen->setChecked(settings.keepOpenWhileEditing);
        m_startNext->setChecked(settings.startNextAutomatically);
        m_pauseWhenIdle->setChecked(settings.pauseWhenIdle);
        // The spin box clamps a stored value outside its range, and the blocker keeps that clamped
        // number from being written back. The label below is given the stored number itself.
        m_idleMinutes->setValue(int(settings.idleMinutes));
    }
    m_idleRow->setVisible(settings.pauseWhenIdle);
    m_idleLabel->setText(SettingsText::idleLabel(settings.idleMinutes));
    refreshExclusions();
}

void ProductivitySettingsView::refreshExclusions()
{
    // refresh() has already tested m_views, so it is used here without a test; a new caller has to
    // do the same.
    const QStringList& listed = m_views->store().settings().current().excludedClipboardApps;
    // This runs after a change to any setting. Leaving the rows alone when the list is equal keeps
    // the focus and text selection inside them. The comparison includes the order of the entries.
    if (listed == m_listedExclusions)
        return;
    m_listedExclusions = listed;
    // The list is short and typed by hand: its rows are made anew. A row's button may be
    // inside its click, so the old rows go once the event is over.
    while (QLayoutItem* item = m_exclusionRows->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            // Until deleteLater() takes effect the old row is still a child of the container, so
            // it is hidden at once to keep it from showing among the new rows.
            row->hide();
            row->deleteLater();
        }
        // takeAt() hands the layout item to the caller. Deleting it does not delete the row
        // widget, which goes separately.
        delete item;
    }
    for (const QString& identifier : listed) {
        auto* row = new QWidget(m_exclusions);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        QLabel* name = SettingsControls::text(identifier, 13, row);
        name->setWordWrap(true);
        // Two lines at most: with a line spacing of 17 the label stops at 34 pixels, and the rest
        // of a longer identifier is cut.
        name->setMaximumHeight(2 * name->fontMetrics().lineSpacing());
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(name, 1);
        // The callback copies the identifier, because the loop variable refers to an entry of the
        // store's own list, which the removal changes.
        layout->addWidget(new VelmoAction(
            QStringLiteral("xmark"), SettingsText::allowCopyingFrom(identifier), false, std::nullopt, false,
            [this, identifier] { removeExclusion(identifier); }, row));
        m_exclusionRows->addWidget(row);
    }
    // A hidden container also takes no spacing in the column, so an empty list leaves no gap.
    m_exclusions->setVisible(!listed.isEmpty());
}

void ProductivitySettingsView::addExclusion()
{
    if (!m_views)
        return;
    // The text is judged against the list as it is now in the store, so the same rule holds for
    // Return, the button and a chosen application.
    const std::optional<QString> identifier = SettingsText::acceptedExclusion(
        m_views->store().settings().current().excludedClipboardApps, m_exclusionField->text());
    // A refused text stays in the field, where the user can see and edit it.
    if (!identifier)
        return;
    m_views->store().settings().update([&](Settings& s) { s.excludedClipboardApps.append(*identifier); });
    // Clearing the field emits textChanged, which disables the Exclude button again.
    m_exclusionField->clear();
}

void ProductivitySettingsView::chooseExcludedApp()
{
    // The answer arrives through a callback, and this view may be gone by then, so the callback
    // holds a guarded pointer instead of a plain one.
    QPointer self(this);
    m_services.chooser.chooseFileToOpen({SettingsText::chooseAppMessage,
                                         {QStringLiteral("application/x-desktop")},
                                         QStringLiteral("/usr/share/applications"),
                                         this},
                                        [self](std::optional<QString> path) {
                                            // No path means there is nothing to exclude. The
                                            // identifier lookup is a replaceable function and may
                                            // be unset, so it is tested before the call.
                                            if (!self || !path || !self->m_services.applicationIdentifier)
                                                return;
                                            const std::optional<QString> identifier =
                                                self->m_services.applicationIdentifier(*path);
                                            if (!identifier)
                                                return;
                                            // The identifier takes the typed route through the
                                            // field, so addExclusion() applies its usual check.
                                            // Text already in the field is replaced.
                                            self->m_exclusionField->setText(*identifier);
                                            self->addExclusion();
                                        });
}

void ProductivitySettingsView::removeExclusion(const QString& identifier)
{
    if (!m_views)
        return;
    // The row's own button is inside its click: the rows are rebuilt afterwards.
    QMetaObject::invokeMethod(
        this,
        [this, identifier] {
            // The test is repeated because this runs from the event loop, when the view context
            // may have been destroyed. If this view itself is destroyed first, Qt drops the queued
            // call. The identifier is captured by value, since the caller's string may be deleted
            // with its row.
            if (m_views)
                m_views->store().settings().update([&](Settings& s) {
                    // The entry is matched by its identifier in the list as it stands now, so
                    // changes made since the click do not lead to the wrong one being removed.
                    s.excludedClipboardApps = SettingsText::withoutExclusion(s.excludedClipboardApps, identifier);
                });
        },
        Qt::QueuedConnection);
}

void ProductivitySettingsView::resetWindowSize()
{
    if (m_views && m_views->application())
        m_views->application()->resetDashboardSize();
}

} // namespace velmo

#include "moc_ProductivitySettingsView.cpp"
