/*
 * Draws one cloud recording as a card, with a 16:9 picture on top and a block of texts and buttons
 * of fixed height below. showRecording keeps its own copy of the recording and the time, turns
 * them into wording through CloudLibraryModel::card, and takes the image from the cloud library's
 * thumbnail map. setNow repeats only the wording step, and setInView starts or cancels the
 * thumbnail request. The buttons read the stored recording at the moment of the click, so
 * showRecording has to come before any of these is useful.
 */
#include "CloudRecordingCard.h"

#include "common/AsyncOutcome.h"
#include "recording/RecordingCloudLibrary.h"
#include "recording/RecordingPublication.h"
#include "recording/views/RecordingPageModels.h"
#include "ui/DashboardControls.h"
#include "ui/SymbolImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmo {

namespace {

// Tints are the palette's text colour at a low opacity (0 to 1), so the same value darkens a light
// theme and lightens a dark one.
QColor cardTint(const QWidget& widget, double opacity)
{
    QColor color = widget.palette().color(QPalette::WindowText);
    color.setAlphaF(float(opacity));
    return color;
}

QLabel* cardSecondaryLabel(int pixels, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text keeps Qt from reading anything that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(DashboardControls::sizedFont(parent->font(), pixels));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QToolButton* cardIconButton(const QString& symbol, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    // A link that cannot be copied shows dimmed.
    QIcon icon(SymbolImage::pixmap(symbol, QSize(14, 14), parent->palette().color(QPalette::WindowText),
                                   parent->devicePixelRatioF()));
    QColor dimmed = parent->palette().color(QPalette::WindowText);
    dimmed.setAlphaF(0.25f);
    // With its own disabled pixmap the icon does not depend on the style's greyed version; the
    // button switches to it as soon as it is disabled.
    icon.addPixmap(SymbolImage::pixmap(symbol, QSize(14, 14), dimmed, parent->devicePixelRatioF()), QIcon::Disabled);
    button->setIcon(icon);
    button->setToolTip(tip);
    return button;
}

void nameCardControl(QWidget* widget, const QString& name)
{
    // Every change is announced to screen readers: name only what changed.
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

} // namespace

// The picture: a button (so a screen reader can press it) that draws the thumbnail cropped to
// fill its 16:9 rectangle, the glyph in its dark circle and the badge in the corner.
class CloudRecordingCard::Picture : public QAbstractButton {
public:
    explicit Picture(QWidget* parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

    void set(const QString& glyph, const QString& badge)
    {
        if (glyph == m_glyph && badge == m_badge)
            return;
        m_glyph = glyph;
        m_badge = badge;
        update();
    }
    void setImage(const QImage& image)
    {
        // The cache key identifies the shared pixel data, so the same thumbnail handed over again
        // costs no comparison of pixels and no repaint. Two null images also compare equal.
        if (image.cacheKey() == m_image.cacheKey())
            return;
        m_image = image;
        update();
    }
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        // The card's rounded top corners cut the picture too.
        QPainterPath top;
        // The rectangle reaches 14 pixels below the widget, which is exactly the corner radius:
        // the lower curves begin at the bottom edge and fall outside, so only the top corners are
        // cut and the bottom stays square against the texts.
        top.addRoundedRect(area.adjusted(0.5, 0.5, -0.5, 14), 14, 14);
        painter.setClipPath(top);
        painter.fillRect(area, cardTint(*this, 0.07));
        if (!m_image.isNull()) {
            // Scaled to fill and centred: a picture of another shape is cropped.
            const QSizeF size = QSizeF(m_image.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
            // For example, a 400x300 image in a 320x180 area scales to 320x240 and starts at y =
            // 90 - 120 = -30, so 30 pixels are lost above and 30 below.
            const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                                size.width(), size.height());
            painter.save();
            // Intersecting keeps the rounded corners from the clip already set; replacing the clip
            // would let the image cover them. The restore below also drops the smooth scaling
            // hint.
            painter.setClipRect(area, Qt::IntersectClip);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, m_image);
            painter.restore();
        }
        const QRectF circle(area.center().x() - 21, area.center().y() - 21, 42, 42);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 107));
        painter.drawEllipse(circle);
        const QPixmap glyph = SymbolImage::pixmap(m_glyph, QSize(18, 18), Qt::white, devicePixelRatioF());
        painter.drawPixmap(QPointF(circle.center().x() - 9, circle.center().y() - 9), glyph);

        QFont font = DashboardControls::sizedFont(this->font(), 10, QFont::Medium);
        font.setStyleHint(QFont::Monospace);
        font.setFamily(QStringLiteral("monospace"));
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        // Leaves 7 pixels beside the text on each side and 4 above and below; the box is then
        // placed 10 pixels in from the right and bottom edges, so a longer text grows to the left.
        const QSizeF badgeSize(metrics.horizontalAdvance(m_badge) + 14, metrics.height() + 8);
        const QRectF badge(area.right() - 10 - badgeSize.width(), area.bottom() - 10 - badgeSize.height(),
                           badgeSize.width(), badgeSize.height());
        painter.setBrush(QColor(0, 0, 0, 179));
        painter.drawRoundedRect(badge, 5, 5);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, m_badge);
        // An abstract button paints nothing by itself, so the keyboard focus has to be drawn here,
        // last, to lie over the image.
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(area.adjusted(1, 1, -1, -1));
        }
    }

private:
    QString m_glyph;
    QString m_badge;
    QImage m_image;
};

CloudRecordingCard::CloudRecordingCard(RecordingCloudLibrary& cloud, RecordingPublication& publication, Actions actions,
                                       QWidget* parent)
    : QFrame(parent)
    , m_cloud(cloud)
    , m_publication(publication)
    , m_actions(std::move(actions))
{
    setAttribute(Qt::WA_Hover, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_picture = new Picture(this);
    column->addWidget(m_picture);

    auto* information = new QWidget(this);
    // heightFor adds this same constant, so the block and the height given for a card must change
    // together.
    information->setFixedHeight(informationHeight);
    auto* block = new QVBoxLayout(information);
    block->setContentsMargins(14, 14, 14, 14);
    block->setSpacing(9);
    m_title = new QLabel(information);
    // The title comes from the recording, so characters such as angle brackets must appear as
    // typed.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(DashboardControls::sizedFont(font(), 14, QFont::Medium));
    // At most two lines; a longer title is cut after the second.
    m_title->setFixedHeight(QFontMetrics(m_title->font()).lineSpacing() * 2);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    block->addWidget(m_title);
    m_expiry = cardSecondaryLabel(11, information);
    block->addWidget(m_expiry);
    auto* actionRow = new QHBoxLayout;
    actionRow->setSpacing(8);
    auto* eye = new QLabel(information);
    eye->setPixmap(SymbolImage::pixmap(QStringLiteral("eye"), QSize(12, 12), palette().color(QPalette::PlaceholderText),
                                       devicePixelRatioF()));
    actionRow->addWidget(eye);
    m_views = cardSecondaryLabel(11, information);
    actionRow->addWidget(m_views);
    actionRow->addStretch(1);
    m_copy = cardIconButton(QStringLiteral("link"), QStringLiteral("Copy link"), information);
    m_delete = cardIconButton(QStringLiteral("trash"), QStringLiteral("Delete recording"), information);
    actionRow->addWidget(m_copy);
    actionRow->addWidget(m_delete);
    block->addLayout(actionRow);
    column->addWidget(information);

    // Readiness is tested at the click against the recording shown then; a recording that is not
    // ready ignores the press.
    connect(m_picture, &QAbstractButton::clicked, this, [this] {
        if (CloudLibraryModel::ready(m_recording))
            startDetached(m_publication.preview(m_recording));
    });
    connect(m_copy, &QAbstractButton::clicked, this, [this] { m_publication.copyLink(m_recording); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        // An empty std::function throws when called, so a card built without this action does
        // nothing here. The delete button goes along as the widget the question is asked beside.
        if (m_actions.askDelete)
            m_actions.askDelete(m_recording, m_delete);
    });
}

QAbstractButton* CloudRecordingCard::picture() const
{
    return m_picture;
}

int CloudRecordingCard::heightFor(int width)
{
    // Integer division rounds down: 260 wide gives 2340 / 16 = 146 for the picture. resizeEvent
    // uses the same expression, so both agree to the pixel.
    return width * 9 / 16 + informationHeight;
}

void CloudRecordingCard::showRecording(const CloudRecording& recording, Date now)
{
    // The shown flag lets the first call through even if its values equal the initial ones. The
    // return skips the thumbnail too, so an image that arrives for an unchanged recording and time
    // reaches the card only through refreshThumbnail.
    if (m_shown && recording == m_recording && now == m_now)
        return;
    const bool another = m_shown && recording.id != m_recording.id;
    m_recording = recording;
    m_now = now;
    m_shown = true;
    if (another && m_inView) {
        // A card is never given another recording by the grid; if it were, the old thumbnail's
        // request goes and the new one's starts.
        setInView(false);
        setInView(true);
    }
    refreshTexts();
    refreshThumbnail();
}

void CloudRecordingCard::setNow(Date now)
{
    if (now == m_now)
        return;
    m_now = now;
    refreshTexts();
}

void CloudRecordingCard::refreshTexts()
{
    // All wording and enabled states come from this one call, so the controls cannot disagree
    // about the time. Texts and states are compared before being set, and a clock step that alters
    // no wording leaves them untouched.
    const CloudLibraryModel::Card card = CloudLibraryModel::card(m_recording, m_now);
    m_picture->set(card.glyph, card.badge);
    if (m_picture->isEnabled() != card.pictureEnabled)
        m_picture->setEnabled(card.pictureEnabled);
    m_picture->setCursor(card.pictureEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    nameCardControl(m_picture, card.previewName);
    if (m_title->text() != m_recording.title)
        m_title->setText(m_recording.title);
    if (m_expiry->text() != card.expiry)
        m_expiry->setText(card.expiry);
    if (m_views->text() != card.views)
        m_views->setText(card.views);
    if (m_copy->isEnabled() != card.copyEnabled)
        m_copy->setEnabled(card.copyEnabled);
    nameCardControl(m_copy, card.copyName);
    nameCardControl(m_delete, card.deleteName);
}

void CloudRecordingCard::setInView(bool inView)
{
    // Repeated reports of the same state stop here, so scrolling within the viewport neither
    // restarts nor cancels a request.
    if (inView == m_inView)
        return;
    m_inView = inView;
    if (inView)
        startDetached(m_cloud.loadThumbnail(m_recording));
    else
        m_cloud.cancelThumbnail(m_recording.id);
}

void CloudRecordingCard::refreshThumbnail()
{
    const std::map<QUuid, QImage>& thumbnails = m_cloud.thumbnails();
    const auto found = thumbnails.find(m_recording.id);
    // A recording without an entry gets a null image, which clears an earlier picture back to the
    // plain tint. A found image shares its data with the map, so setImage recognises it when it is
    // unchanged.
    m_picture->setImage(found == thumbnails.end() ? QImage() : found->second);
}

void CloudRecordingCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const int height = width() * 9 / 16;
    // Fixing the height makes the layout run again, so it is done only when the value differs. The
    // height follows the width alone, which keeps this from feeding back into itself.
    if (m_picture->height() != height)
        m_picture->setFixedHeight(height);
}

void CloudRecordingCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel outline on whole pixels, so it stays sharp. The
    // picture's clip uses the same inset and radius, and the two must match for the top corners to
    // line up.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(shape, cardTint(*this, 0.035));
    painter.setPen(QPen(cardTint(*this, 0.08), 1));
    painter.drawPath(shape);
}

} // namespace velmo

#include "moc_CloudRecordingCard.cpp"
