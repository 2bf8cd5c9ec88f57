/*
 * Builds the page for the one cloud recording the library has in preview, and keeps it current.
 * The constructor makes and wires the widgets once; refresh() then reads the library and the
 * player afresh and chooses between the player, the failure text and the progress bar. The title,
 * retry, copy and open handlers keep no recording of their own but ask the library for its preview
 * when they run. Changes that arrive while the page is hidden are passed over, because showEvent()
 * refreshes on the way back. The layout is settled separately: arrangeMetadata() picks a row or a
 * column, and fitPlayer() then sizes the player to the surrounding viewport.
 */
#include "CloudRecordingDetail.h"

#include "common/AsyncOutcome.h"
#include "platform/Clock.h"
#include "platform/UrlOpener.h"
#include "publishing/RecordingCloudService.h"
#include "recording/RecordingAccount.h"
#include "recording/RecordingCloudLibrary.h"
#include "recording/RecordingPlayer.h"
#include "recording/RecordingPublication.h"
#include "recording/views/RecordingControls.h"
#include "recording/views/RecordingPageModels.h"
#include "recording/views/RecordingPlayerView.h"
#include "recording/views/RecordingsPaneSlots.h"
#include "recording/views/RecordingTitleField.h"
#include "ui/DashboardControls.h"
#include "ui/SymbolImage.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmo {

namespace {

// The button has no text, so `name` serves both as its tooltip and as what a screen reader says.
// The symbol is drawn in the parent's text colour and pixel ratio as they are at this call.
QToolButton* detailIconButton(const QString& symbol, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(30, 30);
    button->setIcon(QIcon(SymbolImage::pixmap(symbol, QSize(16, 16), parent->palette().color(QPalette::WindowText),
                                              parent->devicePixelRatioF())));
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}

} // namespace

// Parts and Services hold references, so the library, publication, player, account and opener must
// outlive this widget.
CloudRecordingDetail::CloudRecordingDetail(Parts parts, Services services, QWidget* parent)
    : QWidget(parent)
    , m_parts(std::move(parts))
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("cloudDetail"));
    // Filled in here so that later calls need no check: calling an empty std::function throws, and
    // addPublishingViews() passes an empty one.
    if (!m_services.now)
        m_services.now = [] { return Clock::system().now(); };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_back = detailIconButton(QStringLiteral("arrow.left"), QStringLiteral("Back to recordings"), this);
    header->addWidget(m_back);
    m_title = new RecordingTitleField(this);
    header->addWidget(m_title, 1);
    column->addLayout(header);
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_parts.closePreview(); });
    connect(m_title, &RecordingTitleField::saveRequested, this, [this](const QString& title) {
        // The recording as it was shown when the user asked.
        if (const std::optional<CloudRecording>& shown = m_parts.cloud.preview())
            startDetached(m_parts.publication.renameCloud(*shown, title));
    });

    m_player = new RecordingPlayerView(m_parts.player, this);
    m_player->setMinimumHeight(240);
    m_player->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // 420 is the tallest the player gets, and its height until fitPlayer() has a viewport to
    // measure.
    m_player->setFixedHeight(420);
    column->addWidget(m_player);
    // Opened, the detail gives the focus to Play.
    RecordingsPaneSlots::setOpeningControl(this, m_player->firstControl());

    // The failure panel, centred by the stretches above and below its text and button. It takes
    // the player's place in the column, as only one of the two is visible at a time.
    m_failure = new QWidget(this);
    m_failure->setMinimumHeight(140);
    auto* failure = new QVBoxLayout(m_failure);
    failure->setSpacing(12);
    failure->addStretch(1);
    m_failureText = new QLabel(m_failure);
    // The cloud's own words, whatever they hold, are shown as text.
    m_failureText->setTextFormat(Qt::PlainText);
    m_failureText->setWordWrap(true);
    m_failureText->setAlignment(Qt::AlignHCenter);
    m_failureText->setFont(DashboardControls::sizedFont(font(), 13));
    m_failureText->setForegroundRole(QPalette::PlaceholderText);
    failure->addWidget(m_failureText);
    auto* retry = new RecordingButton(QStringLiteral("Retry preview"), QString(), false, false, m_failure);
    retry->setAccessibleName(QStringLiteral("Retry preview"));
    failure->addWidget(retry, 0, Qt::AlignHCenter);
    failure->addStretch(1);
    column->addWidget(m_failure);
    // Retry opens the recording still in preview again; with the preview closed meanwhile, the
    // click does nothing.
    connect(retry, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<CloudRecording>& shown = m_parts.cloud.preview())
            startDetached(m_parts.publication.preview(*shown));
    });

    m_opening = new QWidget(this);
    m_opening->setMinimumHeight(140);
    auto* opening = new QVBoxLayout(m_opening);
    opening->addStretch(1);
    auto* busy = new QProgressBar(m_opening);
    // An empty range makes Qt show a busy bar, as no progress figure is known.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(160);
    busy->setAccessibleName(QStringLiteral("Opening recording\u2026"));
    opening->addWidget(busy, 0, Qt::AlignHCenter);
    auto* openingText = new QLabel(QStringLiteral("Opening recording\u2026"), m_opening);
    openingText->setForegroundRole(QPalette::PlaceholderText);
    opening->addWidget(openingText, 0, Qt::AlignHCenter);
    opening->addStretch(1);
    column->addWidget(m_opening);

    // The length, views and expiry beside the share buttons, or above them when narrow.
    m_metadataRow = new QBoxLayout(QBoxLayout::LeftToRight);
    // The labels and the share buttons each sit in a widget of their own, not a bare layout, so
    // that arrangeMetadata() and fitPlayer() can ask each group for its size hint.
    m_metadata = new QWidget(this);
    auto* metadata = new QVBoxLayout(m_metadata);
    metadata->setContentsMargins(0, 0, 0, 0);
    metadata->setSpacing(6);
    m_lengthAndViews = new QLabel(m_metadata);
    m_lengthAndViews->setTextFormat(Qt::PlainText);
    m_lengthAndViews->setFont(DashboardControls::sizedFont(font(), 13));
    metadata->addWidget(m_lengthAndViews);
    m_expiry = new QLabel(m_metadata);
    m_expiry->setTextFormat(Qt::PlainText);
    m_expiry->setFont(DashboardControls::sizedFont(font(), 12));
    m_expiry->setForegroundRole(QPalette::PlaceholderText);
    metadata->addWidget(m_expiry);
    m_metadataRow->addWidget(m_metadata);
    // In a row the stretch pushes the share buttons to the far edge.
    m_metadataRow->addStretch(1);
    m_share = new QWidget(this);
    auto* share = new QHBoxLayout(m_share);
    share->setContentsMargins(0, 0, 0, 0);
    m_copy = new RecordingButton(QStringLiteral("Copy link"), QStringLiteral("link"), false, false, m_share);
    m_copy->setAccessibleName(QStringLiteral("Copy link"));
    share->addWidget(m_copy);
    m_open = detailIconButton(QStringLiteral("arrow.up.right"), QStringLiteral("Open shared recording"), m_share);
    share->addWidget(m_open);
    m_metadataRow->addWidget(m_share, 0, Qt::AlignLeft);
    column->addLayout(m_metadataRow);
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<CloudRecording>& shown = m_parts.cloud.preview())
            m_parts.publication.copyLink(*shown);
    });
    connect(m_open, &QAbstractButton::clicked, this, [this] {
        const std::optional<CloudRecording>& shown = m_parts.cloud.preview();
        // Checked again at the click, because the button's enabled state dates from the last
        // refresh() and the link may have expired since.
        if (!shown || !CloudLibraryModel::linkLive(*shown, m_services.now()))
            return;
        m_services.opener.open(
            RecordingCloudService::shareAddress(m_parts.account.website(), shown->shareToken));
    });

    // Both signals lead to the same full refresh(), which copes with either source having changed.
    // A hidden page skips it.
    const auto whileShown = [this] {
        if (m_shown)
            refresh();
    };
    connect(&m_parts.cloud, &RecordingCloudLibrary::changed, this, whileShown);
    connect(&m_parts.player, &RecordingPlayer::statusChanged, this, whileShown);
}

// Can be called at any time and as often as needed: it derives everything from the current
// preview, player and clock. With no preview it leaves the widgets as they were.
void CloudRecordingDetail::refresh()
{
    const RecordingCloudLibrary& cloud = m_parts.cloud;
    const std::optional<CloudRecording>& shown = cloud.preview();
    if (!shown)
        return; // the page routes elsewhere on the same turn
    m_title->showRecording(shown->id, shown->title);

    const RecordingPlayer& player = m_parts.player;
    const bool playing = player.status() == RecordingPlayer::Status::ready;
    // The cloud's error comes before the player's. The player's own error counts only in its
    // failed state.
    const std::optional<QString> failure =
        cloud.previewError()
            ? cloud.previewError()
            : (player.status() == RecordingPlayer::Status::failed ? std::optional(player.error()) : std::nullopt);
    // Exactly one of the three is visible. A ready player wins even over a cloud error; otherwise
    // a failure shows its text, and with neither the page counts as still opening.
    m_player->setVisible(playing);
    m_failure->setVisible(!playing && failure.has_value());
    m_opening->setVisible(!playing && !failure);
    if (failure && m_failureText->text() != *failure)
        m_failureText->setText(*failure);

    // One reading of the clock serves the expiry text and the buttons, so both are judged at the
    // same instant.
    const Date now = m_services.now();
    const QString lengthAndViews = CloudLibraryModel::detailMetadata(*shown);
    if (m_lengthAndViews->text() != lengthAndViews)
        m_lengthAndViews->setText(lengthAndViews);
    const QString expiry = shown->expiryLabel(now);
    if (m_expiry->text() != expiry)
        m_expiry->setText(expiry);
    const bool live = CloudLibraryModel::linkLive(*shown, now);
    m_copy->setEnabled(live);
    m_open->setEnabled(live);
}

// Spontaneous events come from the window system, such as a minimised window being restored; the
// page was not hidden by the application then, so there is nothing to set up again.
void CloudRecordingDetail::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    m_shown = true;
    refresh();
    arrangeMetadata();
    // The nearest scroll area above is looked up at showing, since the constructor cannot count on
    // the widget already being in its final place.
    QScrollArea* scroll = nullptr;
    for (QWidget* up = parentWidget(); up && !scroll; up = up->parentWidget())
        scroll = qobject_cast<QScrollArea*>(up);
    if (scroll && scroll->viewport() != m_viewport) {
        // When the page has moved to another scroll area, the old viewport stops reporting here.
        // The pointer is a QPointer, so a viewport already destroyed reads as null.
        if (m_viewport)
            m_viewport->removeEventFilter(this);
        m_viewport = scroll->viewport();
        m_viewport->installEventFilter(this);
    }
    fitPlayer();
    // Once the page is laid out, where the player starts is known.
    QTimer::singleShot(0, this, &CloudRecordingDetail::fitPlayer);
}

// Only watches: the event goes on to the viewport as usual. The viewport's height can change
// without this widget being resized, which resizeEvent() alone would miss.
bool CloudRecordingDetail::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewport && event->type() == QEvent::Resize)
        fitPlayer();
    return QWidget::eventFilter(watched, event);
}

void CloudRecordingDetail::fitPlayer()
{
    // The player, its transport and the share buttons below it in the page's view at once: on a
    // short panel the picture gives up height (down to 240) rather than push "Copy link" past
    // the view's edge, where a click meant for it would land outside the panel.
    if (!m_viewport || isHidden())
        return;
    // A scroll area is the parent of its viewport. Positions below are taken within its content
    // widget, so how far the page is scrolled does not alter the result.
    auto* scroll = qobject_cast<QScrollArea*>(m_viewport->parentWidget());
    if (!scroll || !scroll->widget())
        return;
    // A hidden player has no dependable position, so its top is worked out from the header: the
    // button's height plus the column's spacing of 18.
    const int top = m_player->isVisible() ? m_player->mapTo(scroll->widget(), QPoint(0, 0)).y()
                                          : mapTo(scroll->widget(), QPoint(0, 0)).y() + m_back->height() + 18;
    // Side by side the taller group counts; stacked, both count with the 15 that arrangeMetadata()
    // puts between them.
    const int rowHeight = m_metadataRow->direction() == QBoxLayout::LeftToRight
                              ? std::max(m_metadata->sizeHint().height(), m_share->sizeHint().height())
                              : m_metadata->sizeHint().height() + 15 + m_share->sizeHint().height();
    // Room under the row for the page's own bottom margin.
    const int room = m_viewport->height() - top - 18 - rowHeight - 28;
    // With top 100 and a row of 40, a viewport of 600 leaves 600 - 100 - 18 - 40 - 28 = 414, which
    // is used as it is. A viewport of 400 leaves 214, raised to 240, and one of 700 leaves 514,
    // cut to 420.
    const int height = std::clamp(room, 240, 420);
    // An unchanged height is not set again, so repeated resize events do not ask for another
    // layout.
    if (m_player->height() != height || m_player->minimumHeight() != height)
        m_player->setFixedHeight(height);
}

// A minimised window hides the page spontaneously; it still counts as shown then and goes on
// refreshing.
void CloudRecordingDetail::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_shown = false;
}

void CloudRecordingDetail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Must come before fitPlayer(), which reads the row's direction to know how much height to
    // leave.
    arrangeMetadata();
    fitPlayer();
}

void CloudRecordingDetail::arrangeMetadata()
{
    // The row when the metadata and the buttons fit side by side, else a column.
    const int needed = m_metadata->sizeHint().width() + 12 + m_share->sizeHint().width();
    // With labels 220 wide and buttons 150, 220 + 12 + 150 = 382 are needed: at 382 they share a
    // row, at 381 they stack.
    const QBoxLayout::Direction direction = width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_metadataRow->direction() != direction) {
        m_metadataRow->setDirection(direction);
        // The 15 is repeated in fitPlayer(); change both together.
        m_metadataRow->setSpacing(direction == QBoxLayout::LeftToRight ? 6 : 15);
    }
}

} // namespace velmo

#include "moc_CloudRecordingDetail.cpp"
