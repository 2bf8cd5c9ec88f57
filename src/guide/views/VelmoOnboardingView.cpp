/*
 * Builds the guide window's content: a header with the step counter, a scroll area for the current
 * step and a bar with two buttons. GuideSession holds the step, the task text and the added flag.
 * A button click moves the session, its stepChanged signal runs showStep, and that rebuilds the
 * step from GuideText::elements through makeElement. Task text travels between the field, the
 * session and the navigation's draft, and comparisons stop it from echoing. Toggles write to the
 * settings or the application, and syncToggles brings the resulting state back. Leaving from the
 * first or the last step goes through ApplicationControl::finishGuide.
 */
#include "VelmoOnboardingView.h"

#include "guide/GuideSession.h"
#include "guide/GuideText.h"
#include "platform/AppInfo.h"
#include "store/AppStore.h"
#include "ui/ApplicationControl.h"
#include "ui/DashboardControls.h"
#include "ui/Messages.h"
#include "ui/Navigation.h"
#include "ui/SymbolView.h"
#include "ui/ViewContext.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace velmo {

namespace {

using DashboardControls::sizedFont;

// The secondary foreground: the window's text colour, faded.
QColor secondaryColor(const QWidget* widget)
{
    // The result is a fixed colour, not a link to the palette, so a label keeps it until it is
    // built again.
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.6);
    return color;
}

// Wrapping is on by default because most texts run over several lines; the header's one-line
// labels turn it off again. The size is passed to sizedFont along with the weight.
QLabel* guideLabel(const QString& text, int pixels, QFont::Weight weight, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(sizedFont(label->font(), pixels, weight));
    label->setWordWrap(true);
    // Left to itself, QLabel guesses whether a text is rich text. Plain text shows characters such
    // as "<" as they are and keeps the line break in "One thing.\nAt a time.".
    label->setTextFormat(Qt::PlainText);
    if (secondary) {
        QPalette palette = label->palette();
        // The colour comes from the parent where there is one, and from the label itself
        // otherwise, so a null parent is allowed.
        palette.setColor(QPalette::WindowText, secondaryColor(parent ? parent : label));
        label->setPalette(palette);
    }
    return label;
}

QWidget* headingView(const GuideElement& element, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(13);
    QLabel* title = guideLabel(element.title, 35, QFont::DemiBold, false, box);
    // Works on a copy of the label's font, which keeps the size and weight guideLabel has set
    // while the letter spacing is added.
    QFont font = title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1);
    title->setFont(font);
    title->setObjectName(QStringLiteral("guideHeading"));
    layout->addWidget(title);
    layout->addWidget(guideLabel(element.detail, 16, QFont::Normal, true, box));
    return box;
}

// Takes separate texts instead of a GuideElement because the calendar tip's detail does not come
// from its element.
QWidget* tipView(const QString& symbol, const QString& title, const QString& detail, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(15);
    auto* icon = new SymbolView(symbol, 19, row);
    auto* iconBox = new QWidget(row);
    // The fixed width makes the texts of all tips start at the same place, 26 + 15 = 41 from the
    // row's left edge, however wide a symbol is drawn.
    iconBox->setFixedWidth(26);
    auto* iconLayout = new QVBoxLayout(iconBox);
    // The small top margin lowers the symbol towards the title's first line, and the stretch below
    // holds it there when the detail wraps.
    iconLayout->setContentsMargins(0, 2, 0, 0);
    iconLayout->addWidget(icon, 0, Qt::AlignHCenter | Qt::AlignTop);
    iconLayout->addStretch(1);
    layout->addWidget(iconBox, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(guideLabel(title, 15, QFont::Medium, false, row));
    texts->addWidget(guideLabel(detail, 13, QFont::Normal, true, row));
    // The stretch gives the texts all the width left beside the symbol, which the wrapping labels
    // need.
    layout->addLayout(texts, 1);
    return row;
}

// A task pinned beside the notch, as the strip shows it: white on black.
QWidget* notchPreview(const QString& title, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("guideNotchPreview"));
    // The selector must match the object name set above. Naming the frame limits the black
    // background and the rounded corners to it, so the label and the pin inside do not get their
    // own.
    frame->setStyleSheet(QStringLiteral("#guideNotchPreview { background: black; border-radius: 18px; }"));
    frame->setAccessibleName(GuideText::previewAccessiblePrefix + title);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);
    auto* label = new QLabel(title, frame);
    label->setObjectName(QStringLiteral("guidePreviewTitle"));
    // On the ready step the title is a task the user typed, so it must not be read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(sizedFont(label->font(), 13, QFont::Medium));
    label->setMinimumWidth(4);
    // Ignoring the width hint keeps a long task title from widening the frame and the column with
    // it; the label takes the space there is and cuts off the rest.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette white = label->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(white);
    auto* pin = new SymbolView(QStringLiteral("pin.fill"), 12, frame);
    // The pin gets the same white palette as the title, as the usual text colour might not show on
    // black.
    pin->setPalette(white);
    layout->addWidget(label, 1);
    layout->addSpacing(4);
    layout->addWidget(pin);
    return frame;
}

// A step's content: a column at most 560 wide, centred in the scrolling area, kept at least 32
// from its sides.
class GuideStepContent final : public QWidget {
public:
    // Turns the spare width into equal side margins. At a width of 900 each side gets (900 - 560)
    // / 2 = 170 and the column is 560 wide; at 600 the sum gives 20, so 32 applies and the column
    // shrinks to 536.
    void placeColumn()
    {
        // Does nothing until a layout is installed, so an early resize is harmless.
        if (QLayout* column = layout()) {
            const int side = std::max(32, (width() - 560) / 2);
            column->setContentsMargins(side, 22, side, 22);
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The margins depend on the width, so they are worked out anew at each resize.
        placeColumn();
        QWidget::resizeEvent(event);
    }
};

// The bottom bar's buttons: the prominent one filled with the text colour, the others plain
// text in `color`.
QString buttonStyle(bool prominent, const QColor& color = {})
{
    if (prominent)
        return QStringLiteral("QPushButton { background: palette(window-text); color: palette(window); border: none;"
                              " border-radius: 8px; padding: 9px 20px; }"
                              "QPushButton:hover { background: rgba(%1, %2, %3, 215); }"
                              "QPushButton:focus { outline: none; border: 2px solid palette(highlight); }")
            .arg(color.red())
            .arg(color.green())
            .arg(color.blue());
    return QStringLiteral(
               "QPushButton { background: transparent; border: none; padding: 9px 6px; color: rgba(%1, %2, %3, %4); }"
               "QPushButton:hover { text-decoration: underline; }"
               "QPushButton:focus { outline: none; text-decoration: underline; }")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace

// Builds the parts that stay for the window's whole life, then connects the signals, and calls
// showStep last because that writes to the counter, both buttons and the scroll area. The session
// is a child of the view and goes away with it.
VelmoOnboardingView::VelmoOnboardingView(ViewContext& views, Connections connections,
                                         std::optional<VelmoGuideStep> initialStep, QWidget* parent)
    : QWidget(parent)
    , m_views(&views)
    , m_connections(std::move(connections))
    , m_session(new GuideSession(views.store(), initialStep, this))
{
    setObjectName(QStringLiteral("guideView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(32, 28, 32, 18);
    QLabel* brand = guideLabel(GuideText::brand, 11, QFont::DemiBold, false, this);
    QFont brandFont = brand->font();
    brandFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    brand->setFont(brandFont);
    brand->setWordWrap(false);
    m_counter = guideLabel(QString(), 12, QFont::Normal, true, this);
    m_counter->setObjectName(QStringLiteral("guideCounter"));
    m_counter->setWordWrap(false);
    header->addWidget(brand);
    header->addStretch(1);
    header->addWidget(m_counter);
    layout->addLayout(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("guideSteps"));
    // It takes the focus for the scrolling keys: a screen reader names it.
    m_scroll->setAccessibleName(QStringLiteral("Quick start guide"));
    // The content takes the viewport's width, so its labels wrap and its column is placed again
    // when the window is resized. With the horizontal bar off, nothing wider could be scrolled to.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    QColor lineColor = palette().color(QPalette::WindowText);
    // Gives an alpha of 0.1225. The colour goes into the Window role because that is what the
    // automatic background fill paints with.
    lineColor.setAlphaF(0.35 * 0.35);
    line.setColor(QPalette::Window, lineColor);
    divider->setPalette(line);
    layout->addWidget(divider);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(24, 24, 24, 24);
    bar->setSpacing(18);
    // Has neither text nor style yet; showStep sets both, since they change between the welcome
    // step and the others.
    m_leading = new QPushButton(this);
    m_leading->setObjectName(QStringLiteral("guideLeading"));
    m_leading->setCursor(Qt::PointingHandCursor);
    m_primary = new QPushButton(this);
    m_primary->setObjectName(QStringLiteral("guidePrimary"));
    m_primary->setStyleSheet(buttonStyle(true, palette().color(QPalette::WindowText)));
    m_primary->setFont(sizedFont(m_primary->font(), 14, QFont::DemiBold));
    m_primary->setDefault(true);
    m_primary->setCursor(Qt::PointingHandCursor);
    bar->addWidget(m_leading);
    bar->addStretch(1);
    bar->addWidget(m_primary);
    layout->addLayout(bar);

    connect(m_leading, &QPushButton::clicked, this, &VelmoOnboardingView::leadingClicked);
    connect(m_primary, &QPushButton::clicked, this, &VelmoOnboardingView::primaryClicked);
    connect(m_session, &GuideSession::stepChanged, this, &VelmoOnboardingView::showStep);
    // The field's text is the dashboard's new-task draft, both ways.
    connect(m_session, &GuideSession::taskTextChanged, this, [this](const QString& text) {
        // Writes the draft only where it differs. Text typed in the field reaches the session,
        // then the navigation, whose change signal comes back with the text the session already
        // has, and the round ends.
        if (m_views && m_views->navigation().taskDraft() != text)
            m_views->navigation().setTaskDraft(text);
        // For text typed in the field itself this is skipped, which also leaves the cursor alone:
        // setText would move it to the end.
        if (m_taskField && m_taskField->text() != text)
            m_taskField->setText(text);
        // Whether a task can be added depends on the text, so the button is checked again at each
        // change.
        if (m_addButton)
            m_addButton->setEnabled(m_session->canAddTask());
    });
    // The other direction: a draft edited on the dashboard goes to the session, whose signal then
    // updates the field if the tasks step is showing.
    connect(&views.navigation(), &Navigation::taskDraftChanged, this, [this] {
        if (m_views)
            m_session->setTaskText(m_views->navigation().taskDraft());
    });
    // Settings and the login item can also change outside the guide, so both signals bring the
    // visible toggles up to date.
    connect(&views.store().settings(), &SettingsStore::changed, this, &VelmoOnboardingView::syncToggles);
    if (ApplicationControl* application = views.application())
        connect(application, &ApplicationControl::loginItemChanged, this, &VelmoOnboardingView::syncToggles);
    showStep();
}

VelmoOnboardingView::~VelmoOnboardingView() = default;

// Renews the header, the button labels and the whole step from the session's current step. It runs
// once from the constructor and then at each stepChanged.
void VelmoOnboardingView::showStep()
{
    const VelmoGuideStep step = m_session->step();
    m_counter->setText(guideStepCounter(step));
    m_leading->setText(step == VelmoGuideStep::welcome ? GuideText::setUpLater : GuideText::back);
    // On the welcome step the button means putting the guide off and is drawn faded; as Back it
    // has the full text colour.
    m_leading->setStyleSheet(buttonStyle(
        false, step == VelmoGuideStep::welcome ? secondaryColor(this) : palette().color(QPalette::WindowText)));
    m_primary->setText(step == VelmoGuideStep::ready ? GuideText::openWorkspace : GuideText::continueLabel);

    // Every step is built afresh and starts scrolled to its top.
    auto* content = new GuideStepContent;
    content->setObjectName(QStringLiteral("guideStepContent"));
    auto* stack = new QVBoxLayout(content);
    stack->setSpacing(26);
    // An element for which makeElement returns null is left out of the stack.
    for (const GuideElement& element : GuideText::elements(step))
        if (QWidget* widget = makeElement(element, content))
            stack->addWidget(widget);
    // Takes up the spare height, so a short step stays at the top.
    stack->addStretch(1);
    // Sets the margins at once, without waiting for the first resize event.
    content->placeColumn();
    // takeWidget hands ownership back, so the old content must be deleted here; the first time it
    // is null, which delete accepts. The old step's controls and their connections go with it.
    // That can happen during a click because the buttons that change the step stand outside the
    // content.
    delete m_scroll->takeWidget();
    m_content = content;
    // The content was made without a parent; the scroll area owns it from here on.
    m_scroll->setWidget(content);
    m_scroll->verticalScrollBar()->setValue(0);
    // New toggles start unchecked. This gives them their real values once all of them exist.
    syncToggles();
}

// Turns one element into a widget owned by `parent`. The three toggles are also kept in members so
// that syncToggles can reach them, and their handlers are connected before they have a value,
// which works because syncToggles blocks their signals.
QWidget* VelmoOnboardingView::makeElement(const GuideElement& element, QWidget* parent)
{
    using Kind = GuideElement::Kind;
    switch (element.kind) {
    case Kind::heading: return headingView(element, parent);
    case Kind::notchPreview:
        // The ready step previews the user's own pinned task; any other step shows the element's
        // fixed title.
        return notchPreview(m_session->step() == VelmoGuideStep::ready ? m_session->readyPreviewTitle() : element.title,
                            parent);
    case Kind::tip: return tipView(element.symbol, element.title, element.detail, parent);
    case Kind::note: return guideLabel(element.detail, element.textSize, QFont::Normal, true, parent);
    case Kind::taskForm: return makeTaskForm(parent);
    case Kind::shortcutsToggle:
        m_shortcutsToggle = makeToggle(GuideText::shortcutsToggle, parent);
        connect(m_shortcutsToggle, &QCheckBox::toggled, this, [this](bool on) {
            if (!m_views)
                return;
            // The setting is written first because configureShortcuts takes no argument and so is
            // not told the new value.
            m_views->store().settings().update([on](Settings& s) { s.captureShortcutsEnabled = on; });
            if (ApplicationControl* application = m_views->application())
                application->configureShortcuts();
        });
        return m_shortcutsToggle;
    case Kind::clipboardToggle:
        m_clipboardToggle = makeToggle(GuideText::clipboardToggle, parent);
        connect(m_clipboardToggle, &QCheckBox::toggled, this, [this](bool on) {
            if (m_views)
                m_views->store().settings().update([on](Settings& s) { s.clipboardEnabled = on; });
        });
        return m_clipboardToggle;
    case Kind::loginToggle:
        m_loginToggle = makeToggle(GuideText::loginToggle, parent);
        connect(m_loginToggle, &QCheckBox::toggled, this, &VelmoOnboardingView::loginToggled);
        return m_loginToggle;
    // Chosen when the step is built and not updated by syncToggles. Without an application the
    // text for an uninstalled Velmo is used.
    case Kind::loginNote: {
        const ApplicationControl* application = m_views ? m_views->application() : nullptr;
        const bool allowed = application && application->loginItemAllowed();
        auto* label = guideLabel(allowed ? GuideText::loginNoteAllowed : GuideText::loginNoteNotInstalled, 12,
                                 QFont::Normal, true, parent);
        label->setObjectName(QStringLiteral("guideLoginNote"));
        return label;
    }
    case Kind::cloudAccount: return makeCloudAccount(parent);
    case Kind::calendarTip:
        // An AppInfo given with the connections takes precedence over the installed one, so a
        // caller can choose which build the calendar text is for.
        return tipView(element.symbol, element.title,
                       GuideText::calendarDetail(m_connections.appInfo ? *m_connections.appInfo : AppInfo::installed()),
                       parent);
    }
    // Each kind returns above; null would make showStep skip the element.
    return nullptr;
}

// Builds the field, the button and the confirmation from the session's state, so a user who leaves
// the step and comes back finds the text and the confirmation again.
QWidget* VelmoOnboardingView::makeTaskForm(QWidget* parent)
{
    auto* form = new QWidget(parent);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The field gets its text before its signal is connected, so building the form does not count
    // as an edit.
    m_taskField = new QLineEdit(m_session->taskText(), form);
    m_taskField->setObjectName(QStringLiteral("guideTaskField"));
    m_taskField->setPlaceholderText(GuideText::taskPlaceholder);
    m_taskField->setAccessibleName(GuideText::taskFieldName);
    m_taskField->setFont(sizedFont(m_taskField->font(), 17));
    m_taskField->setMinimumHeight(36);
    m_addButton = new QPushButton(GuideText::addAndPin, form);
    m_addButton->setObjectName(QStringLiteral("guideAddTask"));
    m_addButton->setEnabled(m_session->canAddTask());
    m_addedText = guideLabel(GuideText::addedTask, 13, QFont::Normal, true, form);
    m_addedText->setObjectName(QStringLiteral("guideAddedTask"));
    m_addedText->setVisible(m_session->addedTask());
    layout->addWidget(m_taskField);
    layout->addWidget(m_addButton, 0, Qt::AlignLeft);
    layout->addWidget(m_addedText);

    // Every change of the text counts, also one made through the accessibility interface; the
    // session ignores its own text coming back.
    connect(m_taskField, &QLineEdit::textChanged, m_session, &GuideSession::setTaskText);
    // Return in the field and a click on the button take the same path. The text the session
    // clears afterwards reaches the field through taskTextChanged.
    connect(m_taskField, &QLineEdit::returnPressed, m_session, &GuideSession::addTask);
    connect(m_addButton, &QPushButton::clicked, m_session, &GuideSession::addTask);
    // The label is the connection's context, so the connection ends when the step is rebuilt and
    // the label is deleted.
    connect(m_session, &GuideSession::addedTaskChanged, m_addedText, [this] {
        if (m_addedText)
            m_addedText->setVisible(m_session->addedTask());
    });
    return form;
}

// Prefers the section made by the cloud feature. If there is no such callback, or it returns null,
// a plain sign-in button takes its place.
QWidget* VelmoOnboardingView::makeCloudAccount(QWidget* parent)
{
    if (m_connections.cloudAccount && m_views)
        if (QWidget* section = m_connections.cloudAccount(*m_views, parent))
            return section;
    auto* button = new QPushButton(GuideText::cloudSignIn, parent);
    button->setObjectName(QStringLiteral("guideCloudSignIn"));
    // Without a sign-in callback the button is shown but cannot be pressed.
    button->setEnabled(bool(m_connections.signIn));
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // The button was made as a child of `parent` and moves into the box, where the stretch keeps
    // it at its natural width on the left.
    button->setParent(box);
    layout->addWidget(button);
    layout->addStretch(1);
    connect(button, &QPushButton::clicked, this, [this] {
        // The sign-in closes this window: nothing of the view is touched afterwards.
        if (m_connections.signIn)
            std::function<void()>(m_connections.signIn)();
    });
    return box;
}

// Returns the box unchecked and unconnected; makeElement connects it and syncToggles sets its
// value.
QCheckBox* VelmoOnboardingView::makeToggle(const QString& label, QWidget* parent)
{
    auto* toggle = new QCheckBox(label, parent);
    toggle->setFont(sizedFont(toggle->font(), 14));
    return toggle;
}

// On a first run this is the recorded choice, since nothing has been applied yet. On a later tour
// it is the real state: with launchAtLogin saved as true but the login item not enabled, the box
// is unchecked.
bool VelmoOnboardingView::loginToggleValue() const
{
    if (!m_views)
        return false;
    if (m_session->isFirstRun())
        return m_views->store().settings().current().launchAtLogin;
    const ApplicationControl* application = m_views->application();
    return application && application->loginItemAllowed() && application->loginItemStatus() == LoginItemStatus::enabled;
}

void VelmoOnboardingView::loginToggled(bool on)
{
    if (!m_views)
        return;
    // During the first run the choice is only recorded; finishing the guide applies it.
    if (m_session->isFirstRun()) {
        m_views->store().settings().update([on](Settings& s) { s.launchAtLogin = on; });
        return;
    }
    // Tells whether the view still exists after the application calls below.
    QPointer<VelmoOnboardingView> self(this);
    ApplicationControl* application = m_views->application();
    if (!application)
        return;
    application->setStartsAtLogin(on);
    // The error is read from the application, and self is tested before m_views, because a member
    // must not be read once the view is gone.
    if (const auto error = application->loginItemError(); error && self && m_views)
        m_views->messages().notify(*error);
    // Shows what actually happened: if switching on failed and the status is not enabled, the box
    // goes back to unchecked.
    if (self)
        syncToggles();
}

// Copies the current state into the toggles that exist; those of a step not on screen are passed
// over. It runs after each step change, settings change and login item change.
void VelmoOnboardingView::syncToggles()
{
    if (!m_views)
        return;
    const Settings& settings = m_views->store().settings().current();
    const auto set = [](QCheckBox* toggle, bool value) {
        if (toggle && toggle->isChecked() != value) {
            // With signals blocked, setting the box does not run its toggled handler, which would
            // write the value back or ask for the login item again.
            const QSignalBlocker blocker(toggle);
            toggle->setChecked(value);
        }
    };
    set(m_shortcutsToggle, settings.captureShortcutsEnabled);
    set(m_clipboardToggle, settings.clipboardEnabled);
    set(m_loginToggle, loginToggleValue());
}

// Goes back one step, except on the welcome step, where the button is "Set up later" and ends the
// guide through the same finishGuide call as the last step.
void VelmoOnboardingView::leadingClicked()
{
    if (m_session->step() != VelmoGuideStep::welcome) {
        m_session->move(-1);
        return;
    }
    // Finishing closes the window: nothing of the view is touched afterwards.
    if (m_views && m_views->application())
        m_views->application()->finishGuide();
}

// Goes on one step until the ready step, where it finishes the guide. Without an application the
// last click does nothing.
void VelmoOnboardingView::primaryClicked()
{
    if (m_session->step() != VelmoGuideStep::ready) {
        m_session->move(+1);
        return;
    }
    if (m_views && m_views->application())
        m_views->application()->finishGuide();
}

void VelmoOnboardingView::keyPressEvent(QKeyEvent* event)
{
    // Return where no control took it (the task field adds its task) presses the default
    // button, as in a dialog.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // QLineEdit passes Return on to its parents after emitting returnPressed. Without this test,
    // one press in the task field would add the task and also move to the next step.
    const bool inField = qobject_cast<QLineEdit*>(focusWidget()) != nullptr;
    // Enter on the number pad carries the keypad modifier, which is masked out above so that it
    // counts as plain; with Ctrl, Shift or Alt held, the key is left to the base class.
    if (plain && !inField && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && m_primary->isEnabled()) {
        event->accept();
        // Shows the button pressed and then emits clicked, so the key takes the same path through
        // primaryClicked as the mouse.
        m_primary->animateClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velmo

#include "moc_VelmoOnboardingView.cpp"
