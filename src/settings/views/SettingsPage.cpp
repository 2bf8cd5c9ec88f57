/*
 * Builds the scrolling settings column and keeps its controls in step with the store. A user's
 * action goes from a control's signal into a settings update or a call on the application; the
 * store's `changed` signal then runs `refresh`, which writes the stored values back into the
 * controls with their signals blocked, so the round ends there. The shortcut status and the login
 * registration come from the application instead, through `refreshApplication`. The constructor
 * makes the controls first and calls both functions last, as they use those controls unchecked.
 * The colour chooser is shared and outlives a page, so each opening binds it anew.
 */
#include "SettingsPage.h"

#include "ProductivitySettingsView.h"
#include "SettingsServices.h"
#include "ui/SettingsControls.h"

#include "ai/views/OpenAISettingsView.h"
#include "settings/SettingsText.h"
#include "store/AppStore.h"
#include "ui/ApplicationControl.h"
#include "ui/DashboardControls.h"
#include "ui/DashboardHost.h"
#include "ui/Messages.h"
#include "ui/ScrollPositionMemory.h"
#include "ui/ViewContext.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWindow>

namespace velmo {

namespace {

constexpr int pickerWidth = 150;

// The one colour chooser of the application, made on first use and kept while it lives.
QColorDialog& sharedColorDialog()
{
    // The pointer turns null should the dialog ever be deleted, and the next call then makes a new
    // one. The dialog has no parent, so deleting a page does not delete it.
    static QPointer<QColorDialog> dialog;
    if (!dialog) {
        dialog = new QColorDialog;
        // Without buttons there is no accepting step: each `currentColorChanged` already counts as
        // the choice.
        dialog->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        dialog->setWindowTitle(SettingsText::backgroundColor);
        dialog->setAccessibleName(SettingsText::backgroundColor);
        // Qt leaves this window out when it decides whether the last window has closed, so closing
        // the chooser does not end the application.
        dialog->setAttribute(Qt::WA_QuitOnClose, false);
    }
    return *dialog;
}

// Closing only hides the chooser, since it is not set to delete itself, and the same object is
// shown next time. If none exists yet, the call makes one, which is not visible and so is left as
// it is.
void closeColorDialog()
{
    QColorDialog& dialog = sharedColorDialog();
    if (dialog.isVisible())
        dialog.close();
}

// What a caller still needs once the row is built: the switch to connect and set, and the detail
// label for rows whose text changes later, as the shortcut and login rows do.
struct SwitchRowParts {
    SettingsSwitch* toggle;
    QLabel* detail;
};

// A switch row: the title and its detail beside the switch, a faint line under them.
SwitchRowParts addSwitchRow(const SettingsText::SwitchRow& text, QVBoxLayout* column, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(18);
    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(SettingsControls::text(text.title, 14, block, QFont::Medium));
    QLabel* detail = SettingsControls::text(text.detail, 12, block, QFont::Normal, true);
    texts->addWidget(detail);
    // The stretch gives the texts all spare width, which keeps the switch at the row's far end.
    row->addLayout(texts, 1);
    auto* toggle = new SettingsSwitch(text.title, block);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    blockColumn->addLayout(row);
    blockColumn->addWidget(SettingsControls::divider(block));
    column->addWidget(block);
    return {toggle, detail};
}

// A title and a picker at its end, with its caption and line below.
QComboBox* addPickerBlock(const QString& title, const QString& pickerName, QVBoxLayout* column, QWidget* parent,
                          QWidget** middle = nullptr)
{
    auto* block = new QVBoxLayout;
    block->setSpacing(12);
    auto* row = new QHBoxLayout;
    QLabel* label = SettingsControls::text(title, 14, parent, QFont::Medium);
    row->addWidget(label, 1);
    QComboBox* picker = SettingsControls::menuPicker(pickerName, pickerWidth, parent);
    // Screen readers on Linux name a drop-down by its item and read its label through this.
    label->setBuddy(picker);
    row->addWidget(picker);
    block->addLayout(row);
    // A caller that passes `middle` gets an empty widget under the picker and must give it a
    // layout itself. Being one widget, its whole content can be shown or hidden at once.
    if (middle) {
        *middle = new QWidget(parent);
        block->addWidget(*middle);
    }
    column->addLayout(block);
    return picker;
}

} // namespace

ColorWell::ColorWell(QWidget* parent) : QPushButton(parent)
{
    setAccessibleName(SettingsText::backgroundColor);
    setToolTip(SettingsText::backgroundColor);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The colour is also given as text for screen readers, such as "#ff0000" for pure red, because the
// swatch itself says nothing to them.
void ColorWell::setColor(const QColor& color)
{
    m_color = color;
    setAccessibleDescription(color.name());
    update();
}

void ColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor edge = palette().color(QPalette::WindowText);
    // This painting replaces the button's own, focus frame included, so the stronger edge is what
    // shows the keyboard focus.
    edge.setAlphaF(hasFocus() ? 0.7 : 0.3);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(m_color);
    // At the hinted size of 44 by 22 the outline runs from 1.5 to 42.5 across and from 1.5 to 20.5
    // down. A pen of width 1 centred on 1.5 covers exactly 1 to 2, so straight edges fall on whole
    // pixels and nothing is cut off at the border.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
}

// `services` is kept as a reference and must outlive the page. The view context is held in a
// QPointer instead, which is why the handlers test `m_views` before they use it.
SettingsPage::SettingsPage(ViewContext& views, SettingsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_views(&views)
    , m_services(services)
{
    setObjectName(QStringLiteral("Settings"));
    AppStore& store = views.store();
    ApplicationControl* application = views.application();

    auto* content = new QWidget;
    content->setMaximumWidth(650);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(24);

    m_title = SettingsControls::text(SettingsText::title, 16, content, QFont::Medium);
    column->addWidget(m_title);
    QPushButton* guide = SettingsControls::plainButton(SettingsText::guideButton, 14, content);
    connect(guide, &QPushButton::clicked, this, [this] {
        if (m_views && m_views->application())
            m_views->application()->showGuide();
    });
    column->addWidget(guide);

    // App appearance
    m_appBackdrop = addPickerBlock(SettingsText::appAppearance, SettingsText::appAppearance, column, content);
    // Each item carries its enum value as data, and both the handler and `refresh` go by that
    // value. Items can therefore be reordered or renamed without changing what is stored.
    m_appBackdrop->addItem(QStringLiteral("Pitch Black"), QVariant::fromValue(int(AppBackdrop::black)));
    m_appBackdrop->addItem(QStringLiteral("Glass"), QVariant::fromValue(int(AppBackdrop::glass)));
    // `activated` reports only a choice made by the user, not an index set by code, so showing a
    // stored value cannot come back as a write.
    connect(m_appBackdrop, &QComboBox::activated, this, [this](int index) {
        const auto backdrop = AppBackdrop(m_appBackdrop->itemData(index).toInt());
        if (m_views)
            m_views->store().settings().update([&](Settings& s) { s.appBackdrop = backdrop; });
    });
    column->addWidget(SettingsControls::text(SettingsText::appAppearanceCaption, 12, content, QFont::Normal, true));
    column->addWidget(SettingsControls::divider(content));

    // Pinned task background
    m_taskBackdrop =
        addPickerBlock(SettingsText::taskBackground, SettingsText::taskBackgroundPicker, column, content, &m_colorRow);
    m_taskBackdrop->addItem(QStringLiteral("Black"), QVariant::fromValue(int(TaskBackdrop::black)));
    m_taskBackdrop->addItem(QStringLiteral("Match desktop"), QVariant::fromValue(int(TaskBackdrop::matchDesktop)));
    m_taskBackdrop->addItem(QStringLiteral("Custom"), QVariant::fromValue(int(TaskBackdrop::custom)));
    connect(m_taskBackdrop, &QComboBox::activated, this, [this](int index) {
        const auto backdrop = TaskBackdrop(m_taskBackdrop->itemData(index).toInt());
        if (m_views)
            m_views->store().settings().update([&](Settings& s) { s.taskBackdrop = backdrop; });
    });
    // `addPickerBlock` returned this row empty. It sits between the picker and the caption, and
    // `refresh` shows it only for the custom background.
    auto* colorLayout = new QHBoxLayout(m_colorRow);
    colorLayout->setContentsMargins(0, 0, 0, 0);
    colorLayout->addWidget(SettingsControls::text(SettingsText::backgroundColor, 13, m_colorRow));
    m_colorWell = new ColorWell(m_colorRow);
    connect(m_colorWell, &QPushButton::clicked, this, &SettingsPage::chooseColor);
    colorLayout->addWidget(m_colorWell);
    colorLayout->addStretch(1);
    column->addWidget(SettingsControls::text(SettingsText::taskBackgroundCaption, 12, content, QFont::Normal, true));
    column->addWidget(SettingsControls::divider(content));

    SwitchRowParts eyes = addSwitchRow(SettingsText::notchEyes, column, content);
    m_notchEyes = eyes.toggle;
    connect(m_notchEyes, &QCheckBox::toggled, this, [this](bool on) {
        if (m_views)
            m_views->store().settings().update([&](Settings& s) { s.showNotchEyes = on; });
    });

    m_productivity = new ProductivitySettingsView(views, services, content);
    column->addWidget(m_productivity);
    // Calling an empty std::function throws, so the function is tested before its result is.
    if (services.cloudSection)
        if (QWidget* cloud = services.cloudSection(content))
            column->addWidget(cloud);
    column->addWidget(new OpenAISettingsView(store, services.keys, services.sharedAI, content));

    // The member pointer names the field a switch writes, so one handler serves several rows: with
    // `&Settings::showElapsed` a click sets `s.showElapsed`. `key` is captured by value because
    // the handler runs long after the constructor has returned.
    const auto storeSwitch = [this](SettingsSwitch* toggle, bool Settings::*key) {
        connect(toggle, &QCheckBox::toggled, this, [this, key](bool on) {
            if (m_views)
                m_views->store().settings().update([&](Settings& s) { s.*key = on; });
        });
    };
    m_elapsed = addSwitchRow(SettingsText::elapsed, column, content).toggle;
    storeSwitch(m_elapsed, &Settings::showElapsed);
    m_actionNames = addSwitchRow(SettingsText::actionNames, column, content).toggle;
    storeSwitch(m_actionNames, &Settings::showLabels);
    m_clipboard = addSwitchRow(SettingsText::clipboard, column, content).toggle;
    storeSwitch(m_clipboard, &Settings::clipboardEnabled);
    SwitchRowParts shortcuts = addSwitchRow(SettingsText::captureShortcuts, column, content);
    m_shortcuts = shortcuts.toggle;
    m_shortcutsDetail = shortcuts.detail;
    connect(m_shortcuts, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_views)
            return;
        // The order matters: the setting is stored first, then the application configures its
        // shortcuts, and only then is the status read for the detail line. Read earlier, the line
        // would show the status from before the change. Without an application the setting is
        // still stored.
        m_views->store().settings().update([&](Settings& s) { s.captureShortcutsEnabled = on; });
        if (ApplicationControl* application = m_views->application())
            application->configureShortcuts();
        refreshApplication();
    });
    SwitchRowParts login = addSwitchRow(SettingsText::openAtLogin, column, content);
    m_login = login.toggle;
    m_loginDetail = login.detail;
    connect(m_login, &QCheckBox::toggled, this, [this](bool on) {
        ApplicationControl* application = m_views ? m_views->application() : nullptr;
        if (!application)
            return;
        // The page may be deleted while the registration runs. The QPointer notices this, and the
        // check after the call returns before any member of a deleted page is touched.
        QPointer self(this);
        application->setStartsAtLogin(on);
        if (!self)
            return;
        if (const std::optional<QString> error = application->loginItemError())
            m_views->messages().notify(*error);
        // The switch shows the registration as it now is, not what was asked.
        refreshApplication();
    });
    m_loginItems = SettingsControls::plainButton(SettingsText::openLoginItems, 12, content);
    connect(m_loginItems, &QPushButton::clicked, this, [this] {
        // The permission is asked for again at the click, since the button's visibility dates from
        // the last `refreshApplication`.
        ApplicationControl* application = m_views ? m_views->application() : nullptr;
        if (application && application->loginItemAllowed())
            application->openLoginItemSettings();
    });
    column->addWidget(m_loginItems);

    auto* hints = new QVBoxLayout;
    hints->setSpacing(9);
    for (const auto& [what, keys] : SettingsText::shortcutHints) {
        auto* row = new QHBoxLayout;
        row->addWidget(SettingsControls::text(what, 13, content), 1);
        QLabel* combination = SettingsControls::text(keys, 13, content);
        combination->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(combination);
        hints->addLayout(row);
    }
    column->addLayout(hints);

    QPushButton* quit = SettingsControls::plainButton(SettingsText::quit, 12, content, true);
    connect(quit, &QPushButton::clicked, this, [this] {
        if (m_views && m_views->application())
            m_views->application()->quit();
    });
    column->addWidget(quit);
    column->addStretch(1);

    m_scroll = DashboardControls::listScrollArea(content, this);
    // It takes the focus for Page Up, Page Down, Home and End: a screen reader names it.
    m_scroll->setAccessibleName(SettingsText::title);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    m_memory = new ScrollPositionMemory(store, QStringLiteral("settings"), m_scroll);

    // The notch inset leads to `refresh` too, because the title's visibility depends on it and not
    // on a setting.
    connect(&store.settings(), &SettingsStore::changed, this, &SettingsPage::refresh);
    connect(&views.host(), &DashboardHost::notchInsetChanged, this, &SettingsPage::refresh);
    if (application)
        connect(application, &ApplicationControl::loginItemChanged, this, &SettingsPage::refreshApplication);
    // A background other than the custom one has no use for the colour chooser.
    connect(&store.settings(), &SettingsStore::settingChanged, this, [this](SettingKey key) {
        // Only a change reported for the background choice itself can close the chooser; one
        // reported under another key leaves it open.
        if (key == SettingKey::taskBackdrop && m_views
            && m_views->store().settings().current().taskBackdrop != TaskBackdrop::custom)
            closeColorDialog();
    });
    // The signals connected above report later changes only, so the first values are filled in by
    // hand.
    refresh();
    refreshApplication();
}

// Sets every control it covers, whichever setting changed, so it can be called at any time and as
// often as needed. The login switch is left to `refreshApplication`, as its state is not a stored
// setting.
void SettingsPage::refresh()
{
    if (!m_views)
        return;
    const Settings& settings = m_views->store().settings().current();
    // Named by the notch header while the dashboard hangs from the notch.
    m_title->setVisible(m_views->host().notchInset() == 0);
    {
        const QSignalBlocker blockApp(m_appBackdrop), blockTask(m_taskBackdrop);
        SettingsControls::selectValue(m_appBackdrop, int(settings.appBackdrop));
        SettingsControls::selectValue(m_taskBackdrop, int(settings.taskBackdrop));
    }
    m_colorRow->setVisible(settings.taskBackdrop == TaskBackdrop::custom);
    // The stored components run from 0 to 1: red 1, green 0.5 and blue 0 give the swatch #ff8000.
    // `chooseColor` later starts from this swatch, so it must follow the store.
    m_colorWell->setColor(QColor::fromRgbF(float(settings.taskCustomRed), float(settings.taskCustomGreen),
                                           float(settings.taskCustomBlue)));
    // The switches act on `toggled` (a click, a key and a screen reader's Toggle alike); showing
    // the stored values writes nothing back.
    const QSignalBlocker blockEyes(m_notchEyes), blockElapsed(m_elapsed), blockNames(m_actionNames),
        blockClipboard(m_clipboard), blockShortcuts(m_shortcuts);
    m_notchEyes->setChecked(settings.showNotchEyes);
    m_elapsed->setChecked(settings.showElapsed);
    m_actionNames->setChecked(settings.showLabels);
    m_clipboard->setChecked(settings.clipboardEnabled);
    m_shortcuts->setChecked(settings.captureShortcutsEnabled);
}

// Runs at construction, after the shortcut and login switches are used, and when the application
// reports a changed login item. With no application the login switch is disabled, its detail is
// empty and the status counts as not registered.
void SettingsPage::refreshApplication()
{
    if (!m_views)
        return;
    ApplicationControl* application = m_views->application();
    m_shortcutsDetail->setText(SettingsText::shortcutDetail(application ? application->shortcutStatus() : QString()));
    const bool allowed = application && application->loginItemAllowed();
    const LoginItemStatus status = application ? application->loginItemStatus() : LoginItemStatus::notRegistered;
    m_login->setEnabled(allowed);
    {
        // Shows the registration as it is, without asking for it again.
        const QSignalBlocker blockLogin(m_login);
        // Unblocked, a changed state would send `toggled`, whose handler registers at login and
        // calls this function again.
        m_login->setChecked(SettingsText::loginSwitchOn(allowed, status));
    }
    m_loginDetail->setText(application ? application->loginItemDetail() : QString());
    m_loginItems->setVisible(SettingsText::offersLoginItems(allowed, status));
}

void SettingsPage::setCustomTaskColor(const QColor& color)
{
    if (!m_views || !color.isValid())
        return;
    // The chooser may hand over a colour in another form, such as HSV; this brings it to RGB
    // before the parts are read. Opacity is not stored. For #ff8000 the three values are 1, about
    // 0.502 (128 / 255) and 0.
    const QColor srgb = color.toRgb();
    if (!srgb.isValid())
        return;
    // One change of the settings; the store's delayed save writes a burst of them once.
    m_views->store().settings().update([&](Settings& s) {
        s.taskCustomRed = srgb.redF();
        s.taskCustomGreen = srgb.greenF();
        s.taskCustomBlue = srgb.blueF();
    });
}

void SettingsPage::chooseColor()
{
    QColorDialog& dialog = sharedColorDialog();
    // The chooser outlives the page: it answers whichever page opened it last.
    QObject::disconnect(&dialog, &QColorDialog::currentColorChanged, nullptr, nullptr);
    {
        // The starting colour is not a choice. With signals blocked, setting it is not announced
        // as one.
        const QSignalBlocker block(&dialog);
        dialog.setCurrentColor(m_colorWell->color());
    }
    // Qt drops this connection when the page is deleted, so a chooser still open after that no
    // longer calls into it.
    connect(&dialog, &QColorDialog::currentColorChanged, this, &SettingsPage::setCustomTaskColor);
    // A dialog of the asking window to the window manager, so it opens in front of it, also of a
    // dashboard kept above other windows, without belonging to it: it outlives the page.
    dialog.winId();
    // A widget has no window handle until its native window exists, and asking for `winId` above
    // creates it. The owner is set before showing, so the window manager knows it when the chooser
    // appears.
    if (QWindow* chooser = dialog.windowHandle())
        chooser->setTransientParent(window()->windowHandle());
    dialog.show();
    // If the chooser is already open, `show` changes nothing; raising and activating it brings it
    // to the front.
    dialog.raise();
    dialog.activateWindow();
}

} // namespace velmo

#include "moc_SettingsPage.cpp"
