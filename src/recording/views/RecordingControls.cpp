/*
 * Draws and wires the controls of the recording page: the setup card, the panel shown during a
 * take, and the buttons, switch and level meter. The controller's parts signal a change, a visible
 * card or panel takes a snapshot with state(), the SetupModel or TakePanelModel functions turn it
 * into texts and flags, and refresh() writes them to the widgets. Clicks go the other way, into
 * the controller. Device changes also pass through runDeviceStep(), which lets one run at a time.
 * The free functions at the end scroll a widget or a band of the page into view.
 */
#include "RecordingControls.h"

#include "common/AsyncOutcome.h"
#include "platform/UrlOpener.h"
#include "recording/RecordingAccount.h"
#include "recording/RecordingController.h"
#include "recording/RecordingDevicePreview.h"
#include "ui/DashboardControls.h"
#include "ui/DashboardPalette.h"
#include "ui/FocusRing.h"
#include "ui/LiteralText.h"
#include "ui/SymbolImage.h"
#include "ui/VelmoStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

QFont pixelFont(const QWidget& widget, int pixels, QFont::Weight weight = QFont::Normal)
{
    return DashboardControls::sizedFont(widget.font(), pixels, weight);
}

QLabel* secondary(const QString& text, int pixels, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(pixelFont(*parent, pixels));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // The dimmed colour of whichever scheme the label ends up in.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QToolButton* iconButton(const QString& symbol, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    // The symbol is drawn once, in the parent's text colour and pixel ratio at this moment. The
    // parent's palette must therefore be set before the button is made; a later change of scheme
    // does not recolour it.
    button->setIcon(QIcon(SymbolImage::pixmap(symbol, QSize(14, 14), parent->palette().color(QPalette::WindowText),
                                              parent->devicePixelRatioF())));
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}

// Names a control only when the name changes: every change is announced to screen readers,
// and the page reads the controller many times a second.
void rename(QWidget* widget, const QString& name)
{
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

// Waits for `task`, then runs `done` if `guard` still exists.
QCoro::Task<> afterwards(QCoro::Task<> task, QPointer<QObject> guard, std::function<void()> done)
{
    // The task, guard and callback are taken by value, so they live in the coroutine's frame and
    // outlast a caller that returns during the wait. A guard that has gone null skips the
    // callback, which may hold pointers into the destroyed object.
    co_await std::move(task);
    if (guard)
        done();
}

// A list of choices under its heading, gone once closed.
QMenu* choiceMenu(const QString& heading, QWidget* owner)
{
    auto* menu = new QMenu(owner);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(heading);
    menu->addSection(heading);
    return menu;
}

// Opens the menu at the anchor's lower left corner. popup() returns at once, before a choice is
// made, so what the menu's actions capture must outlive the function that built them.
void popupBelow(QMenu* menu, QWidget* anchor)
{
    VelmoStyle::adoptOwnerPalette(*menu);
    menu->setMinimumWidth(270);
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

} // namespace

// ---- RecordingButton

RecordingButton::RecordingButton(const QString& text, const QString& symbol, bool prominent, bool tall, QWidget* parent)
    : FocusableButton(parent)
    , m_symbol(symbol)
    , m_prominent(prominent)
    , m_tall(tall)
{
    // The text goes in through LiteralText::literal and is read back through LiteralText::shown
    // wherever it is measured or painted. Qt takes an ampersand in a button's text as a shortcut
    // mark, so names of devices and windows need both halves of the pair.
    setText(LiteralText::literal(text));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    if (!text.isEmpty())
        setAccessibleName(text);
}

// Adds up 14 pixels of padding on each side, the symbol or dot, and the text. With a symbol and a
// text 40 pixels wide that is 28 + 16 + 40 + 6 = 90, and the painted content of 60 leaves 15 free
// on either side. A text line lower than 16 pixels counts as 16, so a normal button is at least 36
// high and a tall one 46.
QSize RecordingButton::sizeHint() const
{
    const QFontMetrics metrics(pixelFont(*this, 12, QFont::Medium));
    int width = 28;
    if (!m_symbol.isEmpty())
        width += 16;
    if (m_dot.isValid())
        width += 16;
    if (const QString label = LiteralText::shown(text()); !label.isEmpty())
        width += metrics.horizontalAdvance(label) + (m_symbol.isEmpty() ? 0 : 6);
    const int height = std::max(metrics.height(), 16) + (m_tall ? 30 : 20);
    return {width, height};
}

void RecordingButton::paintEvent(QPaintEvent*)
{
    const QString label = LiteralText::shown(text());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    const bool pressed = isDown();
    painter.setOpacity(!isEnabled() ? 0.38 : pressed ? 0.8 : 1.0);
    // Half a pixel in on each side puts the middle of the one-pixel outline on pixel centres, so
    // it stays sharp and inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = primary;
    if (!m_prominent)
        fill.setAlphaF(pressed ? 0.14 : 0.07);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, 9, 9);
    if (!m_prominent) {
        QColor outline = primary;
        outline.setAlphaF(0.08);
        painter.setPen(QPen(outline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape, 9, 9);
    }
    // A chooser is laid out from its edges and not centred: symbol at 12, text from 36, chevron 22
    // from the right. At 324 pixels wide the text gets 324 - 66 = 258, and a longer title loses
    // its middle, so its start and end stay readable.
    if (m_chooser) {
        const QFont font = pixelFont(*this, 12, QFont::Medium);
        painter.setFont(font);
        painter.setPen(primary);
        const qreal middle = height() / 2.0;
        painter.drawPixmap(QPointF(12, middle - 7),
                           SymbolImage::pixmap(m_symbol, QSize(14, 14), primary, devicePixelRatioF()));
        QColor dim = primary;
        dim.setAlphaF(0.6);
        painter.drawPixmap(
            QPointF(width() - 22, middle - 5),
            SymbolImage::pixmap(QStringLiteral("chevron.down"), QSize(10, 10), dim, devicePixelRatioF()));
        const QRectF textRect(36, 0, std::max(0, width() - 36 - 30), height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font).elidedText(label, Qt::ElideMiddle, int(textRect.width())));
        if (FocusRing::shows(*this))
            FocusRing::paint(painter, *this, shape, 9);
        return;
    }
    // Prominent text is the inverse of its fill.
    const QColor ink =
        m_prominent ? QColor::fromRgbF(1 - primary.redF(), 1 - primary.greenF(), 1 - primary.blueF()) : primary;
    const QFont font = m_dot.isValid() ? pixelFont(*this, 13, QFont::DemiBold) : pixelFont(*this, 12, QFont::Medium);
    const QFontMetrics metrics(font);
    // The content is measured first so that it can be centred, and the widths here must match the
    // steps x takes below: 16 for the dot with its gap, 14 for the symbol, 6 more between symbol
    // and text. A symbol with a 40 pixel text makes 60, so in a button 90 wide drawing starts at
    // 15.
    int contentWidth = label.isEmpty() ? 0 : metrics.horizontalAdvance(label);
    if (!m_symbol.isEmpty())
        contentWidth += 14 + (label.isEmpty() ? 0 : 6);
    if (m_dot.isValid())
        contentWidth += 16;
    qreal x = (width() - contentWidth) / 2.0;
    const qreal middle = height() / 2.0;
    if (m_dot.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_dot);
        painter.drawEllipse(QPointF(x + 4, middle), 4, 4);
        x += 16;
    }
    if (!m_symbol.isEmpty()) {
        painter.drawPixmap(QPointF(x, middle - 7),
                           SymbolImage::pixmap(m_symbol, QSize(14, 14), ink, devicePixelRatioF()));
        x += 14 + (label.isEmpty() ? 0 : 6);
    }
    painter.setPen(ink);
    painter.setFont(font);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    if (FocusRing::shows(*this))
        FocusRing::paint(painter, *this, shape, 9);
}

// ---- RecordingSwitch

void RecordingSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.38);
    const QColor primary = palette().color(QPalette::WindowText);
    // A track of 28 × 16 at the left edge, centred vertically. The knob has a radius of 6 and its
    // centre lies 8 from the track's end, at x 20 when on and x 8 when off, which leaves a rim of
    // 2.
    const QRectF track = QRectF(0, 0, 28, 16).translated(0, (height() - 16) / 2.0);
    QColor fill = primary;
    fill.setAlphaF(isChecked() ? 0.85 : 0.22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, 8, 8);
    const QColor knob = isChecked() ? palette().color(QPalette::Window) : primary;
    painter.setBrush(knob);
    const qreal x = isChecked() ? track.right() - 8 : track.left() + 8;
    painter.drawEllipse(QPointF(x, track.center().y()), 6, 6);
    if (FocusRing::shows(*this))
        FocusRing::paint(painter, *this, track, 8);
}

// ---- RecordingMicMeter

RecordingMicMeter::RecordingMicMeter(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Microphone input level"));
    setAccessibleDescription(levelDescription(0));
    setMinimumHeight(14);
}

QString RecordingMicMeter::levelDescription(double level)
{
    // The limit itself still counts as silent: 0.02 gives Silent, 0.021 Receiving audio. A level
    // that is not a number fails the comparison and is silent as well.
    return level > 0.02 ? QStringLiteral("Receiving audio") : QStringLiteral("Silent");
}

void RecordingMicMeter::setPreview(RecordingDevicePreview* preview)
{
    if (preview == m_preview)
        return;
    // The old preview is let go before the new one is stored, so the meter follows one source at a
    // time. A new preview's present level is read straight away, without waiting for its next
    // levelChanged.
    disconnect(m_connection);
    m_preview = preview;
    if (preview) {
        m_connection =
            connect(preview, &RecordingDevicePreview::levelChanged, this, [this](double level) { setLevel(level); });
        setLevel(preview->level());
    }
}

void RecordingMicMeter::setLevel(double level)
{
    // An unchanged level costs nothing. NaN never equals itself, so a run of NaN repaints each
    // time.
    if (level == m_level)
        return;
    m_level = level;
    // There are two possible descriptions, so a new one is set only when the level crosses the
    // limit, and a screen reader is not told of each small movement.
    const QString description = levelDescription(level);
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
    update();
}

void RecordingMicMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = pixelFont(*this, 9);
    const QString label = QStringLiteral("Input level");
    const int labelWidth = QFontMetrics(font).horizontalAdvance(label);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.6));
    painter.drawText(QRect(0, 0, labelWidth, height()), Qt::AlignVCenter, label);
    // The track takes what the label leaves after a gap of 8: a meter 200 wide with a label of 50
    // draws it from 58, 142 long, and a level of 0.5 fills 71 of that. In a meter too narrow for
    // its label the length stops at 0 rather than going negative.
    const QRectF track(labelWidth + 8, height() / 2.0 - 1.5, std::max(0, width() - labelWidth - 8), 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.10));
    painter.drawRoundedRect(track, 1.5, 1.5);
    // A level that is not a number draws nothing; a loud one fills the bar.
    const double fraction = std::isnan(m_level) ? 0 : std::clamp(m_level, 0.0, 1.0);
    if (fraction > 0) {
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.65));
        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * fraction, 3)), 1.5, 1.5);
    }
}

// ---- RecordingSetupCard

RecordingSetupCard::RecordingSetupCard(RecordingController& controller, UrlOpener& opener, QWidget* parent)
    : QFrame(parent)
    , m_controller(controller)
    , m_opener(opener)
{
    setObjectName(QStringLiteral("recordingSetup"));
    setAccessibleName(QStringLiteral("New recording"));
    setFixedWidth(360);
    // The card is dark whatever the dashboard's scheme.
    setPalette(DashboardPalette::dark());
    // paintEvent() draws the rounded background itself; a fill by Qt would show as square corners
    // behind it.
    setAutoFillBackground(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("New recording"), this);
    title->setFont(pixelFont(*this, 14, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    m_options = iconButton(QStringLiteral("ellipsis"), QStringLiteral("Recording options"), this);
    connect(m_options, &QToolButton::clicked, this, [this] { showOptions(); });
    header->addWidget(m_options);
    QToolButton* closeButton = iconButton(QStringLiteral("xmark"), QStringLiteral("Close recording setup"), this);
    connect(closeButton, &QToolButton::clicked, this, [this] { close(); });
    header->addWidget(closeButton);
    column->addLayout(header);

    m_source = new RecordingButton(QString(), QString(), false, false, this);
    m_source->setChooser(QStringLiteral("rectangle.on.rectangle"));
    connect(m_source, &QAbstractButton::clicked, this, [this] { chooseSource(); });
    column->addWidget(m_source);

    auto* devices = new QVBoxLayout;
    devices->setSpacing(8);
    // Builds the camera or the microphone row and stores its chooser and switch in the matching
    // members, which can be used only after the two calls below. The slots capture camera by value
    // because they run long after this lambda has returned.
    const auto deviceRow = [this, devices](bool camera) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(10);
        auto* chooser = new RecordingButton(QString(), QString(), false, false, this);
        connect(chooser, &QAbstractButton::clicked, this, [this, camera] { chooseDevice(camera); });
        auto* toggle = new RecordingSwitch(this);
        toggle->setAccessibleName(camera ? QStringLiteral("Camera") : QStringLiteral("Microphone"));
        // On the state, not the click: a key, a screen reader's Toggle and a click all act. The
        // card writes the controller's state back into the switch, which changes nothing.
        connect(toggle, &QCheckBox::toggled, this, [this, camera](bool on) {
            if (on == (camera ? m_controller.setup().camera() : m_controller.setup().microphone()))
                return;
            if (camera)
                m_controller.setup().setCamera(on);
            else
                m_controller.setup().setMicrophone(on);
            configure();
        });
        row->addWidget(chooser, 1);
        row->addWidget(toggle);
        devices->addLayout(row);
        (camera ? m_cameraChooser : m_microphoneChooser) = chooser;
        (camera ? m_cameraSwitch : m_microphoneSwitch) = toggle;
    };
    deviceRow(true);
    deviceRow(false);
    m_microphoneSwitch->setToolTip(QStringLiteral("Include your microphone"));
    m_meter = new RecordingMicMeter(this);
    m_meter->setContentsMargins(30, 0, 3, 0);
    auto* meterRow = new QHBoxLayout;
    meterRow->setContentsMargins(30, 0, 3, 0);
    meterRow->addWidget(m_meter);
    devices->addLayout(meterRow);
    column->addLayout(devices);

    m_progressRow = new QWidget(this);
    auto* progressLine = new QHBoxLayout(m_progressRow);
    progressLine->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(m_progressRow);
    spinner->setRange(0, 0);
    spinner->setFixedSize(40, 6);
    spinner->setTextVisible(false);
    // The label is made as a child of the card, but adding it to the row's layout hands it to
    // m_progressRow, so hiding the row hides spinner and label together.
    m_progress = secondary(QString(), 11, this);
    spinner->setAccessibleName(QStringLiteral("In progress"));
    progressLine->addWidget(spinner);
    progressLine->addWidget(m_progress, 1);
    column->addWidget(m_progressRow);

    m_error = new QLabel(this);
    m_error->setFont(pixelFont(*this, 11));
    m_error->setWordWrap(true);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, QColor::fromRgbF(0.98, 0.70, 0.61));
    m_error->setPalette(errorPalette);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_error);
    m_hints = secondary(QString(), 11, this);
    column->addWidget(m_hints);

    m_start = new RecordingButton(QString(), QString(), true, true, this);
    m_start->setDot(QColor::fromRgbF(0.84, 0.22, 0.21));
    // The sign-in state is asked at the click, not remembered from the last refresh, so the button
    // acts on what holds now: it prepares a take when signed in and starts signing in otherwise.
    connect(m_start, &QAbstractButton::clicked, this, [this] {
        if (m_controller.isSignedIn())
            m_controller.take().prepareRecording(false);
        else
            m_controller.account().signIn();
    });
    column->addWidget(m_start);
    auto* note = secondary(RecordingPageText::countdownNote, 10, this);
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    // Hidden explicitly, so that showing the page around it does not bring the card along; it has
    // to be shown by a call of its own.
    hide();

    // What the card shows lives in several parts of the controller; a hidden card reads none
    // of it and catches up when shown.
    const auto redraw = [this] {
        if (isVisible())
            refresh();
    };
    // One user action can raise several of these signals, so refresh() may run several times in a
    // row and must give the same result each time.
    connect(&m_controller.setup(), &RecordingSetup::changed, this, redraw);
    connect(&m_controller.status(), &RecordingStatus::changed, this, redraw);
    connect(&m_controller.activity(), &RecordingActivity::changed, this, redraw);
    connect(&m_controller.take(), &RecordingTake::changed, this, redraw);
    connect(&m_controller.publication(), &RecordingPublication::changed, this, redraw);
    connect(&m_controller.account(), &RecordingAccount::changed, this, redraw);
}

void RecordingSetupCard::setVisible(bool visible)
{
    // Asked before the base call, which clears the hidden state. Only a change from hidden to
    // shown lists the devices and starts the preview; a repeated setVisible(true) does not. A show
    // event also comes when just the page around the card is shown again, so showEvent() does no
    // more than refresh.
    const bool appearing = visible && isHidden();
    QFrame::setVisible(visible);
    if (appearing)
        appear();
}

void RecordingSetupCard::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (!event->spontaneous())
        refresh();
}

// Collects what refresh() and the menus need in one snapshot, so that a single pass decides
// everything from the same values. The device lists are the card's own copies from the last
// listDevices(); a refresh does not ask for the devices again.
SetupModel::State RecordingSetupCard::state() const
{
    SetupModel::State state;
    state.selectedSource = m_controller.setup().selectedSource();
    state.sources = m_controller.setup().sources().list();
    state.cameras = m_cameras;
    state.microphones = m_microphones;
    state.loading = m_controller.setup().sourcesLoading();
    state.sharing = m_controller.publication().sharingID().has_value();
    state.camera = m_controller.setup().camera();
    state.microphone = m_controller.setup().microphone();
    state.cameraID = m_controller.setup().cameraID();
    state.microphoneID = m_controller.setup().microphoneID();
    state.allowsCapture = m_controller.allowsCapture();
    state.canStart = m_controller.canStart();
    state.signedIn = m_controller.isSignedIn();
    state.autoZoom = m_controller.setup().captureOptions().autoZoom;
    state.automaticClickZoomAvailable = m_controller.setup().automaticClickZoomAvailable();
    state.error = m_controller.status().error();
    return state;
}

void RecordingSetupCard::appear()
{
    // The lists must be filled first, because the step begins with a refresh that shows the device
    // names from them.
    listDevices();
    runDeviceStep(&RecordingSetup::beginSetupPreview);
}

void RecordingSetupCard::listDevices()
{
    m_cameras = m_controller.setup().cameras();
    m_microphones = m_controller.setup().microphones();
}

void RecordingSetupCard::configure()
{
    runDeviceStep(&RecordingSetup::configureDevices);
}

// Runs one device step of the setup: begin() claims the model, the first refresh shows the
// controls as busy, and when the step ends finish() frees the model and a second refresh shows the
// outcome. The step is given as a member pointer so that opening the preview and applying a change
// share this path.
void RecordingSetupCard::runDeviceStep(QCoro::Task<> (RecordingSetup::*step)())
{
    // A request while one runs is dropped: the controls that make them are disabled meanwhile.
    if (!m_model.begin())
        return;
    refresh();
    // Detached, so the call returns while the step may still run. The card is the guard: if it is
    // destroyed meanwhile, neither m_model nor the widgets are touched.
    startDetached(afterwards((m_controller.setup().*step)(), this, [this] {
        m_model.finish();
        refresh();
    }));
}

// Clears the setup's visible flag and does not hide the card itself. The picked source and the
// preview are let go only when the take is idle, so closing the card during a take leaves both
// alone.
void RecordingSetupCard::close()
{
    m_controller.setup().setSetupVisible(false);
    if (m_controller.take().isIdle()) {
        m_controller.setup().releasePickedSource();
        m_controller.setup().stopSetupPreview(true);
    }
}

void RecordingSetupCard::refresh()
{
    const SetupModel::State s = state();
    const QString source = SetupModel::sourceTitle(s);
    m_source->setText(LiteralText::literal(source));
    rename(m_source, SetupModel::sourceAccessibleName(s));
    m_source->setEnabled(m_model.sourceEnabled(s));

    m_source->setChooser(SetupModel::cameraOnly(s) ? QStringLiteral("video")
                                                   : QStringLiteral("rectangle.on.rectangle"));
    m_cameraChooser->setChooser(s.camera ? QStringLiteral("video") : QStringLiteral("video.slash"));
    m_microphoneChooser->setChooser(s.microphone ? QStringLiteral("mic") : QStringLiteral("mic.slash"));
    const QString cameraName = SetupModel::cameraName(s);
    m_cameraChooser->setText(LiteralText::literal(cameraName));
    rename(m_cameraChooser, QStringLiteral("Choose camera, ") + cameraName);
    m_cameraChooser->setEnabled(m_model.chooserEnabled());
    const QString microphoneName = SetupModel::microphoneName(s);
    m_microphoneChooser->setText(LiteralText::literal(microphoneName));
    rename(m_microphoneChooser, QStringLiteral("Choose microphone, ") + microphoneName);
    m_microphoneChooser->setEnabled(m_model.chooserEnabled());
    m_cameraSwitch->setChecked(s.camera);
    m_cameraSwitch->setEnabled(m_model.cameraSwitchEnabled(s));
    if (m_cameraSwitch->toolTip() != SetupModel::cameraSwitchHelp(s))
        m_cameraSwitch->setToolTip(SetupModel::cameraSwitchHelp(s));
    m_microphoneSwitch->setChecked(s.microphone);
    m_microphoneSwitch->setEnabled(m_model.microphoneSwitchEnabled(s));

    m_meter->setVisible(s.microphone);
    // Handed over at each refresh, so a preview replaced since the last one is picked up;
    // setPreview() returns at once when it is the same.
    m_meter->setPreview(m_controller.setup().devicePreview());

    const std::optional<QString> progress = m_model.progress(s);
    m_progressRow->setVisible(progress.has_value());
    m_progress->setText(progress.value_or(QString()));
    m_error->setVisible(s.error.has_value());
    // The same failure shown again (a start refused once more) is said again: the text goes
    // and comes back, and each change is announced to screen readers.
    const quint64 errorRevision = m_controller.status().errorRevision();
    if (s.error && errorRevision != m_errorRevision && m_error->text() == *s.error)
        m_error->setText(QString());
    m_errorRevision = errorRevision;
    // After the clearing above the texts differ, so this sets the message again. With revision 4
    // shown and the same words arriving as revision 5, the label goes empty and then back; at an
    // unchanged revision and text nothing is set. Without an error the label is emptied.
    if (m_error->text() != s.error.value_or(QString()))
        m_error->setText(s.error.value_or(QString()));
    const std::vector<QString> hints = SetupModel::hints(s);
    QStringList lines(hints.begin(), hints.end());
    m_hints->setVisible(!lines.isEmpty());
    m_hints->setText(lines.join(QLatin1Char('\n')));

    const QString start = m_model.startTitle(s);
    m_start->setText(LiteralText::literal(start));
    rename(m_start, start);
    m_start->setEnabled(m_model.startEnabled(s));
    const QString needs = SetupModel::startNeeds(s).value_or(QString());
    if (m_start->accessibleDescription() != needs) {
        m_start->setAccessibleDescription(needs);
        m_start->setToolTip(needs);
    }
    update();
}

void RecordingSetupCard::chooseSource()
{
    QMenu* menu = choiceMenu(QStringLiteral("Record"), this);
    const SetupModel::State s = state();
    // Adds one checkable row. The slot's context is the menu, so the connection ends when the menu
    // deletes itself after closing.
    const auto choice = [menu](const QString& title, bool selected, std::function<void()> act) {
        QAction* action = menu->addAction(LiteralText::literal(title));
        action->setCheckable(true);
        action->setChecked(selected);
        QObject::connect(action, &QAction::triggered, menu, std::move(act));
    };
    // One choice is marked: a listed screen or window when it is the chosen one, else this.
    const bool listed = std::any_of(s.sources.begin(), s.sources.end(),
                                    [&](const RecordingSource& source) { return source.id == s.selectedSource; });
    choice(QStringLiteral("Screen or window\u2026"), !SetupModel::cameraOnly(s) && !listed, [this] {
        // There is no system picker here: the list is fetched again and offered right away.
        m_controller.setup().loadSources(true);
        refresh();
        // The next menu is opened from the event loop, once this menu's slot has returned. With an
        // empty list no menu follows.
        if (!m_controller.setup().sources().list().empty())
            QMetaObject::invokeMethod(
                this, [this] { chooseSource(); }, Qt::QueuedConnection);
    });
    // The identifier is copied into the slot: the snapshot s is gone by the time a row is chosen,
    // since the menu stays open after this function returns.
    for (const RecordingSource& source : s.sources)
        choice(source.title, source.id == s.selectedSource, [this, id = source.id] {
            m_controller.setup().setSelectedSource(id);
            refresh();
        });
    choice(QStringLiteral("Camera only"), SetupModel::cameraOnly(s), [this] {
        // This choice switches the camera on as well, and configure() then applies that to the
        // devices. Choosing a screen or window above changes no device and needs only a refresh.
        m_controller.setup().setSelectedSource(RecordingSources::camera);
        m_controller.setup().setCamera(true);
        configure();
    });
    menu->addSeparator();
    QAction* browser = menu->addAction(QStringLiteral("Browser tab \u00b7 open in browser"));
    connect(browser, &QAction::triggered, this, [this] {
        close();
        // The page's path is added to whatever path the site's address has, with one slash
        // between: "/" becomes "/recordings" and "/app" becomes "/app/recordings".
        QUrl address = m_controller.account().website();
        address.setPath(address.path().endsWith(QLatin1Char('/')) ? address.path() + QStringLiteral("recordings")
                                                                  : address.path() + QStringLiteral("/recordings"));
        m_opener.open(address);
    });
    popupBelow(menu, m_source);
}

void RecordingSetupCard::chooseDevice(bool camera)
{
    // The lists are read again at each opening, so the menu offers what the setup reports now, and
    // the refresh puts matching names on the choosers.
    listDevices();
    refresh();
    QMenu* menu = choiceMenu(camera ? QStringLiteral("Camera") : QStringLiteral("Microphone"), this);
    const SetupModel::State s = state();
    for (const SetupModel::Choice& row : camera ? SetupModel::cameraChoices(s) : SetupModel::microphoneChoices(s)) {
        QAction* action = menu->addAction(LiteralText::literal(row.title));
        action->setCheckable(true);
        action->setChecked(row.selected);
        connect(action, &QAction::triggered, this, [this, camera, row] {
            // The identifier first, then the device on: the preview opens the chosen one.
            if (camera) {
                // The off row changes only the switch and leaves the identifier alone, so turning
                // the device on again returns to the one chosen before.
                if (!row.off)
                    m_controller.setup().setCameraID(row.id);
                m_controller.setup().setCamera(!row.off);
            } else {
                if (!row.off)
                    m_controller.setup().setMicrophoneID(row.id);
                m_controller.setup().setMicrophone(!row.off);
            }
            configure();
        });
    }
    popupBelow(menu, camera ? m_cameraChooser : m_microphoneChooser);
}

// Opens the options as a popup that closes on a click outside it and then deletes itself. Its
// boxes are filled from the settings once, on opening; after that they write to the controller and
// do not follow changes made elsewhere.
void RecordingSetupCard::showOptions()
{
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setAccessibleName(QStringLiteral("Recording options"));
    popup->setPalette(DashboardPalette::dark());
    popup->setAutoFillBackground(true);
    popup->setFixedWidth(250 + 32);
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    const SetupModel::State s = state();
    RecordingCaptureOptions& options = m_controller.setup().captureOptions();
    auto* title = new QLabel(QStringLiteral("Recording options"), popup);
    title->setFont(pixelFont(*popup, 13, QFont::DemiBold));
    column->addWidget(title);
    // Adds a checkbox tied to one option through a pointer to its member. The slot copies that
    // pointer and asks the controller for the options at each change, since the references this
    // lambda uses end with showOptions().
    const auto toggle = [&](const QString& name, bool value, bool enabled, bool RecordingCaptureOptions::*field) {
        auto* box = new QCheckBox(name, popup);
        box->setChecked(value);
        box->setEnabled(enabled);
        connect(box, &QCheckBox::toggled, this,
                [this, field](bool on) { m_controller.setup().captureOptions().*field = on; });
        column->addWidget(box);
    };
    const bool cameraOnly = SetupModel::cameraOnly(s);
    toggle(QStringLiteral("Studio style"), options.studio, true, &RecordingCaptureOptions::studio);
    column->addWidget(secondary(RecordingPageText::studioNote, 11, popup));
    toggle(QStringLiteral("Auto zoom"), options.autoZoom, SetupModel::autoZoomEnabled(s),
           &RecordingCaptureOptions::autoZoom);
    column->addWidget(
        secondary(cameraOnly ? RecordingPageText::autoZoomCameraNote : RecordingPageText::autoZoomNote, 11, popup));
    if (!cameraOnly) {
        column->addWidget(divider(popup));
        auto* cursor = new QLabel(QStringLiteral("Cursor"), popup);
        cursor->setFont(pixelFont(*popup, 12, QFont::DemiBold));
        column->addWidget(cursor);
        toggle(QStringLiteral("Smooth cursor"), options.smoothCursor, SetupModel::cursorEnabled(s),
               &RecordingCaptureOptions::smoothCursor);
        auto* size = new QComboBox(popup);
        size->setAccessibleName(QStringLiteral("Cursor size"));
        const std::pair<QString, double> sizes[] = {{QStringLiteral("Small \u00b7 1\u00d7"), 1.0},
                                                    {QStringLiteral("Default \u00b7 1.5\u00d7"), 1.5},
                                                    {QStringLiteral("Large \u00b7 2\u00d7"), 2.0}};
        for (const auto& [label, scale] : sizes) {
            size->addItem(label, scale);
            // The three scales are exact in binary, so comparing for equality works. A stored
            // scale that matches none, such as 1.25, leaves the first entry showing; it is not
            // written back, because the slot is connected only after the list is filled.
            if (scale == options.cursorScale)
                size->setCurrentIndex(size->count() - 1);
        }
        size->setEnabled(SetupModel::cursorEnabled(s));
        connect(size, &QComboBox::currentIndexChanged, this,
                [this, size] { m_controller.setup().captureOptions().cursorScale = size->currentData().toDouble(); });
        column->addWidget(size);
        column->addWidget(secondary(SetupModel::cursorEnabled(s) ? RecordingPageText::cursorNote
                                                                 : RecordingPageText::cursorWindowNote,
                                    11, popup));
    }
    column->addWidget(divider(popup));
    toggle(QStringLiteral("System audio"), options.systemAudio, m_model.systemAudioEnabled(s),
           &RecordingCaptureOptions::systemAudio);
    column->addWidget(secondary(
        cameraOnly ? RecordingPageText::systemAudioCameraNote : RecordingPageText::systemAudioNote, 11, popup));
    column->addWidget(divider(popup));
    column->addWidget(secondary(RecordingPageText::limitsNote, 11, popup));
    popup->adjustSize();
    // Lines up the popup's right edge with the button's and hangs it below: with a button of 28
    // and a popup of 282 the offset is -254. adjustSize() comes first so that the popup's size is
    // final.
    popup->move(m_options->mapToGlobal(QPoint(m_options->width() - popup->width(), m_options->height())));
    popup->show();
}

void RecordingSetupCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.11), 1));
    painter.setBrush(QColor::fromRgbF(0.067, 0.071, 0.078));
    painter.drawRoundedRect(shape, 16, 16);
}

// ---- RecordingTakePanel

RecordingTakePanel::RecordingTakePanel(RecordingTake& take, const RecordingPublication& publication,
                                       RecordingActivity& activity, Actions actions, QWidget* parent)
    : QFrame(parent)
    , m_take(take)
    , m_publication(publication)
    , m_activity(activity)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("recordingTake"));
    setAccessibleName(QStringLiteral("Recording in progress"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(22);

    auto* badgeRow = new QHBoxLayout;
    badgeRow->setSpacing(8);
    badgeRow->addStretch(1);
    m_dot = new QLabel(this);
    m_dot->setFixedSize(7, 7);
    m_badge = new QLabel(this);
    QFont badgeFont = pixelFont(*this, 10, QFont::DemiBold);
    badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    m_badge->setFont(badgeFont);
    badgeRow->addWidget(m_dot);
    badgeRow->addWidget(m_badge);
    badgeRow->addStretch(1);
    column->addLayout(badgeRow);

    m_big = new QLabel(this);
    m_big->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_big);

    m_controls = new QWidget(this);
    auto* controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(10);
    controls->addStretch(1);
    auto* stop = new RecordingButton(QStringLiteral("Stop & share"), QStringLiteral("stop.fill"), true, false, this);
    // stop() is a coroutine; startDetached() runs it without anyone waiting, and the panel follows
    // the take through the changed signals. Cancel below makes the very same call, and the model
    // decides when each button shows.
    connect(stop, &QAbstractButton::clicked, this, [this] { startDetached(m_take.stop(false)); });
    m_pause = new RecordingButton(QStringLiteral("Pause"), QStringLiteral("pause.fill"), false, false, this);
    connect(m_pause, &QAbstractButton::clicked, this, [this] { m_take.pause(); });
    m_restart =
        new RecordingButton(QStringLiteral("Start over"), QStringLiteral("arrow.counterclockwise"), false, false, this);
    connect(m_restart, &QAbstractButton::clicked, this, [this] { m_take.requestRestart(); });
    m_more = new QToolButton(this);
    m_more->setText(QStringLiteral("More"));
    m_more->setAccessibleName(QStringLiteral("Recording options"));
    m_more->setAutoRaise(true);
    m_more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_more);
    VelmoStyle::adoptOwnerPalette(*menu);
    // The menu is built anew at each opening, so the zoom entry fits the take at that moment or is
    // missing when the model offers none. clear() also deletes the old actions and with them their
    // connections.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        if (const std::optional<QString> zoom = TakePanelModel::zoomItem(state()))
            connect(menu->addAction(LiteralText::literal(*zoom)), &QAction::triggered, this,
                    [this] { m_take.toggleFocus(); });
        connect(menu->addAction(QStringLiteral("Discard recording")), &QAction::triggered, this,
                [this] { m_actions.discard(m_more); });
    });
    m_more->setMenu(menu);
    // The list's order is the order on screen. The four are created as children of the panel, but
    // the layout hands them to m_controls, so refresh() shows or hides them with one call.
    for (QWidget* control : {static_cast<QWidget*>(stop), static_cast<QWidget*>(m_pause),
                             static_cast<QWidget*>(m_restart), static_cast<QWidget*>(m_more)})
        controls->addWidget(control);
    controls->addStretch(1);
    column->addWidget(m_controls);
    m_stopNote = secondary(RecordingPageText::stopNote, 12, this);
    m_stopNote->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_stopNote);

    m_progress = new QProgressBar(this);
    m_progress->setFont(pixelFont(*this, 11));
    // As wide as it may be, never just as wide as its label: "Processing 100%" keeps room
    // beside the bar instead of being drawn over it.
    m_progress->setFixedWidth(240);
    m_progress->setMinimumHeight(QFontMetrics(m_progress->font()).height() + 6);
    m_progress->setAccessibleName(QStringLiteral("Saving progress"));
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_savingNote = secondary(QString(), 12, this);
    m_savingNote->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_savingNote);

    m_cancel = new RecordingButton(QStringLiteral("Cancel"), QString(), false, false, this);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { startDetached(m_take.stop(false)); });
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    hide();

    // A tick of the clock or of the conversion's progress redraws this panel alone.
    const auto redraw = [this] {
        if (isVisible())
            refresh();
    };
    connect(&m_take, &RecordingTake::changed, this, redraw);
    connect(&m_publication, &RecordingPublication::changed, this, redraw);
    connect(&m_activity, &RecordingActivity::changed, this, redraw);
}

void RecordingTakePanel::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (!event->spontaneous())
        refresh();
}

TakePanelModel::State RecordingTakePanel::state() const
{
    // Designated initialisers must keep the order in which TakePanelModel::State declares its
    // fields; a field added there goes in the same place here.
    return {.phase = m_take.phase(),
            .elapsed = m_take.elapsed(),
            .restarting = m_activity.holds(RecordingActivity::Kind::restarting),
            .processing = m_publication.processingID().has_value(),
            .progress = m_publication.processingProgress(),
            .uploading = m_publication.uploading(),
            .canRestart = m_take.canRestart(),
            .canFocus = m_take.canFocus(),
            .focused = m_take.focused()};
}

void RecordingTakePanel::refresh()
{
    const TakePanelModel::State s = state();
    // The dot is 7 × 7 with corners rounded by 3, which makes it nearly a circle. Setting a style
    // sheet makes Qt parse it and restyle the label, so it is done only when the text differs, not
    // at each tick.
    const QString dotStyle = TakePanelModel::badgeDimmed(s) ? QStringLiteral("background: palette(mid);")
                                                            : QStringLiteral("background: rgb(214, 56, 54);");
    if (m_dot->styleSheet() != dotStyle + QStringLiteral("border-radius: 3px;"))
        m_dot->setStyleSheet(dotStyle + QStringLiteral("border-radius: 3px;"));
    if (const QString badge = TakePanelModel::badge(s); m_badge->text() != badge)
        m_badge->setText(badge);
    // The text size depends on the state, so the font is built each time and set only when it
    // differs. In a fixed-width face a changing digit does not shift its neighbours; the style
    // hint helps find a substitute where no family of that name exists.
    QFont bigFont = pixelFont(*this, TakePanelModel::bigTextPixels(s), QFont::Medium);
    bigFont.setFamily(QStringLiteral("monospace"));
    bigFont.setStyleHint(QFont::Monospace);
    if (m_big->font() != bigFont)
        m_big->setFont(bigFont);
    // Set only when it changes: every new text is announced to screen readers.
    const QString big = TakePanelModel::bigText(s);
    if (m_big->text() != big)
        m_big->setText(big);

    const bool controls = TakePanelModel::showsTakeControls(s);
    m_controls->setVisible(controls);
    m_stopNote->setVisible(controls);
    const QString pause = TakePanelModel::pauseTitle(s);
    // The accessible name is kept equal to the shown title, starting with Pause from the
    // constructor, so this one comparison stands for both.
    if (m_pause->accessibleName() != pause) {
        m_pause->setText(LiteralText::literal(pause));
        m_pause->setAccessibleName(pause);
    }
    m_restart->setEnabled(s.canRestart);

    const bool saving = TakePanelModel::showsSaving(s);
    m_progress->setVisible(saving);
    m_savingNote->setVisible(saving);
    if (saving) {
        if (const std::optional<QString> label = TakePanelModel::progressLabel(s)) {
            m_progress->setRange(0, 1000);
            // A share of 0.427 becomes 427 of 1000, finer steps than whole percents. The value is
            // read on the strength of the label, so progressLabel() has to return a text only when
            // progress is set.
            m_progress->setValue(int(*s.progress * 1000));
            m_progress->setFormat(*label);
            m_progress->setTextVisible(true);
        } else {
            // Without a label the empty range turns the bar into a busy animation, and its text is
            // switched off. The branch above sets both back once there is a share to show.
            m_progress->setRange(0, 0);
            m_progress->setTextVisible(false);
        }
        m_savingNote->setText(TakePanelModel::savingNote(s));
    }
    m_cancel->setVisible(TakePanelModel::showsCancel(s));
}

void RecordingTakePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    // The tints are the scheme's text colour at 4.5% and 9%, so unlike the setup card the panel
    // follows a light or dark dashboard.
    QColor fill = primary;
    fill.setAlphaF(0.045);
    QColor stroke = primary;
    stroke.setAlphaF(0.09);
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

// Looks for the nearest scroll area around the widget, starting at its parent, so a widget that is
// itself a scroll area is not its own answer. Null when there is none or the widget is null.
QScrollArea* pageScrollArea(const QWidget* widget)
{
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up))
            return scroll;
    return nullptr;
}

// Scrolls once control is back in the event loop, so a caller may show the widget and call this
// straight away. The widget is the timer's context, so its destruction cancels the scroll.
void scrollIntoView(QWidget* widget)
{
    QPointer<QWidget> shown(widget);
    QTimer::singleShot(0, widget, [shown] {
        if (!shown || shown->isHidden())
            return;
        if (QScrollArea* scroll = pageScrollArea(shown)) {
            // The page laid out first: where the widget stands after the change that showed it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // Sending the pending layout events runs other widgets' code, which may destroy this
            // one, so the pointer is tested again. The 16 asks for that much space above or below
            // the widget.
            if (shown)
                scroll->ensureWidgetVisible(shown, 0, 16);
        }
    });
}

// Brings everything from the top of one widget to the bottom of another into view with the least
// scrolling. Both must lie in the content of the first one's scroll area; otherwise nothing moves.
void scrollBandIntoView(QWidget* top, QWidget* bottom)
{
    QPointer<QWidget> first(top);
    QPointer<QWidget> last(bottom);
    QTimer::singleShot(0, top, [first, last] {
        if (!first || !last || first->isHidden() || last->isHidden())
            return;
        QScrollArea* scroll = pageScrollArea(first);
        if (!scroll || !scroll->widget())
            return;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // mapTo() needs an ancestor of the widget, so both are checked against the content, and
        // only after the layout pass, which may have moved or destroyed either.
        if (!first || !last || !scroll->widget()->isAncestorOf(first) || !scroll->widget()->isAncestorOf(last))
            return;
        const int from = first->mapTo(scroll->widget(), QPoint(0, 0)).y();
        const int to = last->mapTo(scroll->widget(), QPoint(0, last->height())).y();
        QScrollBar* bar = scroll->verticalScrollBar();
        const int view = scroll->viewport()->height();
        // Take a view 400 high at value 100, showing 100 to 500. A band from 450 to 600 scrolls to
        // 200, one from 50 to 200 scrolls to 50, and one from 150 to 300 stays. A band from 300 to
        // 800 is taller than the view, so its top wins and the value is 300. The scroll bar keeps
        // the result within its own range.
        int value = bar->value();
        if (to - from > view || from < value)
            value = from;
        else if (to > value + view)
            value = to - view;
        bar->setValue(value);
    });
}

} // namespace velmo
