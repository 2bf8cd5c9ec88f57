#include "RecordingLocalLibrary.h"

#include "RecordingControls.h"

#include "common/AsyncOutcome.h"
#include "common/UuidText.h"
#include "recording/RecordingAccount.h"
#include "recording/RecordingController.h"
#include "ui/DashboardControls.h"
#include "ui/FittingRowLayout.h"
#include "ui/LazyRowList.h"
#include "ui/LiteralText.h"
#include "ui/SettingsControls.h"
#include "ui/SymbolImage.h"
#include "ui/VelmoStyle.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace velmo {

namespace {

QLabel* dimLabel(int pixels, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(DashboardControls::sizedFont(parent->font(), pixels));
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Names a control only when the name changes: every change is announced to screen readers.
void nameIfChanged(QWidget* widget, const QString& name)
{
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

void retitleButton(RecordingButton* button, const QString& title)
{
    if (button->text() != LiteralText::literal(title))
        button->setText(LiteralText::literal(title));
    nameIfChanged(button, title);
    button->updateGeometry();
}

} // namespace

// ---- CappedTitle

CappedTitle::CappedTitle(int lines, int preferredWidth, QWidget* parent)
    : QLabel(parent)
    , m_lines(lines)
    , m_preferredWidth(preferredWidth)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CappedTitle::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    nameIfChanged(this, title);
    showAt(width());
    updateGeometry();
}

QStringList CappedTitle::linesAt(int width) const
{
    QStringList lines;
    if (m_title.isEmpty() || width <= 0)
        return {m_title};
    QTextLayout layout(m_title, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() + 1 == m_lines) {
            // The last line allowed holds the rest, cut to fit.
            const QString rest = m_title.mid(line.textStart()).simplified();
            lines.append(QFontMetrics(font()).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(m_title.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

void CappedTitle::showAt(int width)
{
    const QString shown = linesAt(width).join(QLatin1Char('\n'));
    if (text() != shown)
        setText(shown);
}

QSize CappedTitle::sizeHint() const
{
    const int width = std::min(QFontMetrics(font()).horizontalAdvance(m_title) + 1, m_preferredWidth);
    return {std::max(width, 1), heightForWidth(width)};
}

QSize CappedTitle::minimumSizeHint() const
{
    return {QFontMetrics(font()).averageCharWidth() * 6, heightForWidth(m_preferredWidth)};
}

int CappedTitle::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    const int lines = std::max<int>(int(linesAt(width).size()), 1);
    return lines * metrics.lineSpacing();
}

void CappedTitle::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showAt(event->size().width());
}

// ---- RecordingLocalRow

RecordingLocalRow::RecordingLocalRow(Actions actions, QWidget* parent) : QFrame(parent), m_actions(std::move(actions))
{
    m_layout = new FittingRowLayout(this);
    m_layout->setContentsMargins(14, 14, 14, 14);
    m_layout->setRowSpacing(14);
    m_layout->setColumnSpacing(10);

    auto* labels = new QWidget(this);
    auto* labelColumn = new QVBoxLayout(labels);
    labelColumn->setContentsMargins(0, 0, 0, 0);
    labelColumn->setSpacing(4);
    m_title = new CappedTitle(2, 360, labels);
    m_title->setFont(DashboardControls::sizedFont(font(), 13, QFont::Medium));
    m_status = dimLabel(11, labels);
    labelColumn->addWidget(m_title);
    labelColumn->addWidget(m_status);
    // In a column the labels take the whole width, so a long title wraps where there is room.
    labels->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_layout->addWidget(labels);
    m_layout->addGap(12);

    m_actionStack = new QWidget(this);
    auto* actionRow = new QHBoxLayout(m_actionStack);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(10);
    m_primary = new RecordingButton(QString(), QString(), true, false, m_actionStack);
    connect(m_primary, &QAbstractButton::clicked, this, [this] { m_actions.primary(m_id); });
    m_preview = new RecordingButton(RecordingLocalText::preview, QString(), false, false, m_actionStack);
    connect(m_preview, &QAbstractButton::clicked, this, [this] { m_actions.preview(m_id); });
    m_editStudio = new RecordingButton(RecordingLocalText::editStudio, QString(), false, false, m_actionStack);
    connect(m_editStudio, &QAbstractButton::clicked, this, [this] {
        if (m_actions.editStudio)
            m_actions.editStudio(m_id);
    });
    m_options = new QToolButton(m_actionStack);
    m_options->setAutoRaise(true);
    m_options->setFixedSize(28, 28);
    m_options->setIcon(QIcon(SymbolImage::pixmap(QStringLiteral("ellipsis"), QSize(14, 14),
                                                 palette().color(QPalette::WindowText), devicePixelRatioF())));
    m_options->setFocusPolicy(Qt::StrongFocus);
    // The menu opens on a press (a click, a key or a screen reader's action) under the button,
    // which shows the ellipsis alone.
    m_menu = new QMenu(m_options);
    VelmoStyle::adoptOwnerPalette(*m_menu);
    connect(m_menu->addAction(RecordingLocalText::showInFileManager), &QAction::triggered, this,
            [this] { m_actions.showFiles(m_id); });
    connect(m_menu->addAction(RecordingLocalText::discardRecoveryCopy), &QAction::triggered, this,
            [this] { m_actions.discard(m_id, m_options); });
    connect(m_options, &QAbstractButton::clicked, this,
            [this] { m_menu->popup(m_options->mapToGlobal(QPoint(0, m_options->height()))); });
    actionRow->addWidget(m_primary);
    actionRow->addWidget(m_preview);
    actionRow->addWidget(m_editStudio);
    actionRow->addWidget(m_options);
    m_layout->addWidget(m_actionStack);
}

void RecordingLocalRow::setView(const View& view)
{
    m_id = view.entry.id;
    m_title->setTitle(view.entry.title);
    if (m_status->text() != view.statusLine)
        m_status->setText(view.statusLine);
    retitleButton(m_primary, RecordingLocalModel::primaryTitle(view.primary));
    m_preview->setVisible(view.preview);
    m_editStudio->setVisible(view.editStudio);
    const QString options = LiteralText::literal(RecordingLocalModel::optionsName(view.entry));
    nameIfChanged(m_options, RecordingLocalModel::optionsName(view.entry));
    if (m_options->toolTip() != options)
        m_options->setToolTip(RecordingLocalModel::optionsName(view.entry));
    if (m_actionStack->isEnabled() != view.actionsEnabled)
        m_actionStack->setEnabled(view.actionsEnabled);
}

QFont RecordingLocalRow::titleFont() const
{
    return m_title->font();
}

bool RecordingLocalRow::isColumn() const
{
    return m_layout->isColumn();
}

std::vector<QWidget*> RecordingLocalRow::controls() const
{
    std::vector<QWidget*> shown{m_primary};
    if (!m_preview->isHidden())
        shown.push_back(m_preview);
    if (!m_editStudio->isHidden())
        shown.push_back(m_editStudio);
    shown.push_back(m_options);
    return shown;
}

void RecordingLocalRow::paintEvent(QPaintEvent*)
{
    SettingsControls::paintFaintCard(*this, 0.035);
}

// ---- RecordingLocalLibrary

namespace {
constexpr int localRowGap = 14;

// A row's shape, all but its title's lines, in the low bits of what is kept per row; its
// title's length above them.
constexpr int shapeBits = 10;
constexpr quint32 shapeMask = (1u << shapeBits) - 1;

quint32 packedShape(const VelmoRecording& entry, const RecordingLocalModel::State& state)
{
    // The state, told apart without making its sentence.
    quint32 status = 0;
    if (state.processingID == entry.id)
        status = 1;
    else if (state.sharingID == entry.id)
        status = 2;
    else if (entry.cloudPublicationConfirmed.value_or(false))
        status = 3;
    else if (!entry.isRecoverable)
        status = 4;
    const quint32 shape = status * 100 + quint32(RecordingLocalModel::primary(entry, state)) * 10
                          + (RecordingLocalModel::showsPreview(entry) ? 4 : 0);
    const quint32 length = quint32(std::min<qsizetype>(entry.title.size(), qsizetype(UINT32_MAX >> shapeBits)));
    return shape | (length << shapeBits);
}

// A row's key in the list: its take's id as its sixteen bytes, which no two takes share.
QString rowKey(const QUuid& id)
{
    const QByteArray bytes = id.toRfc4122();
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

QUuid idOfKey(const QString& key)
{
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(key.constData()), key.size() * 2));
}
} // namespace

RecordingLocalLibrary::RecordingLocalLibrary(RecordingController& controller, RecordingLocalActions actions,
                                             QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_actions(std::move(actions))
{
    setAccessibleName(RecordingLocalText::heading);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* heading = new QLabel(RecordingLocalText::heading, this);
    heading->setFont(DashboardControls::sizedFont(font(), 17, QFont::DemiBold));
    column->addWidget(heading);
    m_explanation = dimLabel(12, this);
    m_explanation->setWordWrap(true);
    m_explanation->setText(RecordingLocalText::explanation);
    column->addWidget(m_explanation);

    // What a row's buttons do. Each finds its take again by id: the row may be older than the
    // library's latest state.
    RecordingLocalRow::Actions rowActions{
        .primary =
            [this](const QUuid& id) {
                const std::optional<VelmoRecording> found = entry(id);
                if (!found)
                    return;
                switch (RecordingLocalModel::primary(*found, state())) {
                case RecordingLocalModel::Primary::retryCleanup: m_controller.publication().retryCleanup(id); break;
                case RecordingLocalModel::Primary::signIn: m_controller.account().signIn(); break;
                case RecordingLocalModel::Primary::retryUpload: startDetached(m_controller.publication().publish(id)); break;
                }
            },
        .preview = [this](const QUuid& id) { m_controller.review().previewLocal(id); },
        // Opens the Studio in the page's main place; the rows may be rebuilt meanwhile.
        .editStudio = [this](const QUuid& id) { m_controller.studio().edit(id); },
        .showFiles =
            [this](const QUuid& id) {
                if (const std::optional<VelmoRecording> found = entry(id))
                    m_controller.review().showRecoveryCopy(*found);
            },
        .discard =
            [this](const QUuid& id, QWidget* asking) {
                if (const std::optional<VelmoRecording> found = entry(id); found && m_actions.askDiscard)
                    m_actions.askDiscard(*found, asking);
            },
    };
    m_list = new LazyRowList(this);
    m_list->setInsets(0, localRowGap, 0);
    m_list->setMaker([this, rowActions](size_t index) {
        auto* row = new RecordingLocalRow(rowActions, m_list);
        row->setView(resolved(index));
        return row;
    });
    m_list->setUpdater(
        [this](QWidget* row, size_t index) { static_cast<RecordingLocalRow*>(row)->setView(resolved(index)); });
    connect(m_list, &LazyRowList::builtRowsChanged, this, [this] {
        orderTabs();
        checkBuiltHeights();
    });
    column->addWidget(m_list);
    // A row never shown, in the section's font, that measures the rows not built.
    m_measurer = new RecordingLocalRow(RecordingLocalRow::Actions{}, this);
    m_measurer->hide();

    // The parts often change together (a share's step, a take kept): one reading of the list
    // for all of them, once the turn is over.
    const auto refreshSoon = [this] {
        if (std::exchange(m_refreshSoon, true))
            return;
        QTimer::singleShot(0, this, [this] {
            m_refreshSoon = false;
            refresh();
        });
    };
    connect(&controller.review(), &RecordingReview::changed, this, refreshSoon);
    connect(&controller.publication(), &RecordingPublication::changed, this, refreshSoon);
    connect(&controller.studio(), &RecordingStudioSession::changed, this, refreshSoon);
    connect(&controller.account(), &RecordingAccount::changed, this, refreshSoon);
    refresh();
}

RecordingLocalLibrary::~RecordingLocalLibrary() = default;

RecordingLocalModel::State RecordingLocalLibrary::state() const
{
    return {.processingID = m_controller.publication().processingID(),
            .sharingID = m_controller.publication().sharingID(),
            .studioRendering = m_controller.studio().rendering(),
            .signedIn = m_controller.isSignedIn(),
            .pendingOperation = m_controller.hasPendingOperation()};
}

std::optional<VelmoRecording> RecordingLocalLibrary::entry(const QUuid& id) const
{
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == id) {
            if (const VelmoRecording* found = entryOfRow(i))
                return *found;
            return std::nullopt;
        }
    return std::nullopt;
}

const VelmoRecording* RecordingLocalLibrary::entryOfRow(size_t index) const
{
    if (index >= m_rows.size())
        return nullptr;
    const std::vector<VelmoRecording>& recordings = m_controller.library().recordings;
    const size_t at = m_rows[index];
    if (at < recordings.size() && recordings[at].id == m_ids[index])
        return &recordings[at];
    // The library changed and the refresh is still to come.
    return m_controller.library().find(m_ids[index]);
}

void RecordingLocalLibrary::refresh()
{
    // A hidden section reads nothing; it catches up when it is shown again.
    if (isHidden())
        return;
    const RecordingLocalModel::State now = state();
    // The account's takes, by their place in the library: one pass that copies nothing. What a
    // row shows is read from its entry when it is built, and whether a take has a Studio
    // project is asked of its files only then.
    const std::vector<VelmoRecording>& recordings = m_controller.library().recordings;
    const std::optional<QUuid> user = m_controller.account().userID();
    const QString userText = user ? uuidText(*user) : QString();
    std::vector<size_t> rows;
    std::vector<QUuid> ids;
    std::vector<quint32> shapes;
    rows.reserve(recordings.size());
    ids.reserve(recordings.size());
    shapes.reserve(recordings.size());
    for (size_t i = 0; i < recordings.size(); ++i) {
        const VelmoRecording& entry = recordings[i];
        if (!RecordingLibrary::belongsTo(entry, userText))
            continue;
        rows.push_back(i);
        ids.push_back(entry.id);
        shapes.push_back(packedShape(entry, now));
    }
    // What the files say may have changed with whatever called for the refresh.
    m_studioProjects.clear();
    if (ids == m_ids && now == m_state) {
        // The same takes in the same places: the rows built read their entries again (a title,
        // a state), and a row whose height changed with it has the list measured again.
        m_rows = std::move(rows);
        // A take renamed or moved on off screen is reckoned again (a pass over numbers).
        const bool reshaped = shapes != m_shapes;
        m_shapes = std::move(shapes);
        if (reshaped && m_measuredWidth >= 0) {
            measure();
            return;
        }
        for (const LazyRowList::Built& built : m_list->built())
            static_cast<RecordingLocalRow*>(built.row)->setView(resolved(built.index));
        checkBuiltHeights();
        return;
    }
    m_rows = std::move(rows);
    m_ids = std::move(ids);
    m_shapes = std::move(shapes);
    m_state = now;
    // Shown but not laid out yet, the list is measured once it has its width (its resize), not
    // once at a guessed width and again at the real one.
    if (!m_list->testAttribute(Qt::WA_Resized) && m_measuredWidth < 0)
        return;
    measure();
}

RecordingLocalRow::View RecordingLocalLibrary::viewOf(const VelmoRecording& entry) const
{
    return {.entry = entry,
            .statusLine = RecordingLocalModel::statusLine(entry, m_state),
            .primary = RecordingLocalModel::primary(entry, m_state),
            .preview = RecordingLocalModel::showsPreview(entry),
            .editStudio = false,
            .actionsEnabled = RecordingLocalModel::actionsEnabled(m_state)};
}

RecordingLocalRow::View RecordingLocalLibrary::resolved(size_t index) const
{
    const VelmoRecording* entry = entryOfRow(index);
    if (!entry) {
        // Gone since the last refresh, which is on its way: an empty row of its id until then.
        VelmoRecording gone;
        gone.id = index < m_ids.size() ? m_ids[index] : QUuid();
        return viewOf(gone);
    }
    RecordingLocalRow::View view = viewOf(*entry);
    const QUuid& id = entry->id;
    auto known = m_studioProjects.constFind(id);
    if (known == m_studioProjects.cend())
        known = m_studioProjects.insert(id, m_controller.studio().hasProject(*entry));
    view.editStudio = RecordingLocalModel::showsEditStudio(*entry, *known);
    return view;
}

int RecordingLocalLibrary::shapeHeight(int shape, size_t sample, int width) const
{
    // Measured once per shape and width on a row of the first take of that shape; a row is
    // measured itself once built.
    const VelmoRecording* entry = entryOfRow(sample);
    VelmoRecording like;
    if (entry) {
        like.id = entry->id;
        like.cloudPublicationConfirmed = entry->cloudPublicationConfirmed;
        like.isRecoverable = entry->isRecoverable;
        like.duration = entry->duration;
    }
    like.title = shape % 2 ? QStringLiteral("nnnnnnn ").repeated(50) : QStringLiteral("Recording");
    m_measurer->setView(viewOf(like));
    const int height = m_measurer->heightForWidth(width) + localRowGap;
    m_shapeHeights[size_t(shape)] = height;
    return height;
}

std::optional<size_t> RecordingLocalLibrary::locate(const QUuid& id, size_t before) const
{
    // Mostly the take stands where it stood, or a take or two came or went above it; otherwise
    // one pass over the ids, for the few rows built.
    const size_t count = m_ids.size();
    for (size_t step = 0; step <= 2; ++step) {
        if (before + step < count && m_ids[before + step] == id)
            return before + step;
        if (step <= before && before - step < count && m_ids[before - step] == id)
            return before - step;
    }
    const auto found = std::find(m_ids.begin(), m_ids.end(), id);
    if (found == m_ids.end())
        return std::nullopt;
    return size_t(found - m_ids.begin());
}

void RecordingLocalLibrary::checkBuiltHeights()
{
    // A row measured from its shape may differ once built (a Studio project adds a button, a
    // title wraps otherwise than reckoned): the list is measured again, the built rows as they are.
    const int width = m_measuredWidth > 0 ? m_measuredWidth : 480;
    for (const LazyRowList::Built& built : m_list->built()) {
        if (built.index >= m_list->count())
            continue;
        const int height = static_cast<RecordingLocalRow*>(built.row)->heightForWidth(width) + localRowGap;
        if (height != m_list->heightOf(built.index)) {
            if (!std::exchange(m_remeasureSoon, true))
                QTimer::singleShot(0, this, [this] {
                    m_remeasureSoon = false;
                    measure();
                });
            return;
        }
    }
}

void RecordingLocalLibrary::measure()
{
    m_measuredWidth = m_list->width();
    // Before the first layout, a narrow column's width: the heights are measured again once
    // laid out.
    const int width = m_measuredWidth > 0 ? m_measuredWidth : 480;
    if (width != m_shapesWidth) {
        m_shapeHeights.assign(size_t(2) << shapeBits, -1);
        m_shapesWidth = width;
        m_titleCharacter = std::max(QFontMetricsF(m_measurer->titleFont()).averageCharWidth(), 1.0);
    }
    // Rows not built are reckoned by their shape, the title taking two lines past a length.
    const double twoLines = 0.45 * width / m_titleCharacter;
    std::vector<int> heights(m_shapes.size());
    for (size_t i = 0; i < m_shapes.size(); ++i) {
        const quint32 packed = m_shapes[i];
        const int shape = int(packed & shapeMask) * 2 + (double(packed >> shapeBits) > twoLines ? 1 : 0);
        const int known = m_shapeHeights[size_t(shape)];
        heights[i] = known >= 0 ? known : shapeHeight(shape, i, width);
    }
    // A row on screen keeps its arrangement a few pixels past the point where it would change
    // (so it does not flip while the window is dragged): it is measured itself.
    for (const LazyRowList::Built& built : m_list->built()) {
        auto* row = static_cast<RecordingLocalRow*>(built.row);
        if (const std::optional<size_t> index = locate(row->id(), built.index)) {
            row->setView(resolved(*index));
            heights[*index] = row->heightForWidth(width) + localRowGap;
        }
    }
    m_list->setHeights(
        std::move(heights), [this](size_t index) { return index < m_ids.size() ? rowKey(m_ids[index]) : QString(); },
        [this](const QString& key, size_t before) { return locate(idOfKey(key), before); });
}

void RecordingLocalLibrary::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The rows' heights follow the width: titles wrap and buttons stand under them.
    if (m_list->width() != m_measuredWidth && !m_rows.empty())
        measure();
}

void RecordingLocalLibrary::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void RecordingLocalLibrary::orderTabs()
{
    QWidget* previous = nullptr;
    for (const LazyRowList::Built& built : m_list->built())
        for (QWidget* control : static_cast<RecordingLocalRow*>(built.row)->controls()) {
            if (previous)
                QWidget::setTabOrder(previous, control);
            previous = control;
        }
}

} // namespace velmo

#include "moc_RecordingLocalLibrary.cpp"
