/*
 * Lays out section tabs on both sides of a central cut-out, over a button that fills the whole
 * header. The constructor creates one tab for each registered section, and afterwards a single
 * layout pass sets every tab's mode, selection, place and visibility. That pass runs on resize and
 * whenever the page, the selected section or the notch's measures change. Tab clicks take the
 * opposite path: they are queued, then flush editing and activate the section through navigation,
 * whose signals bring the layout back here.
 */
#include "DashboardNotchHeader.h"

#include "ui/FocusRing.h"
#include "ui/SymbolImage.h"

#include "ui/DashboardHost.h"
#include "ui/EditingSessions.h"
#include "ui/Navigation.h"
#include "ui/PageViews.h"
#include "ui/ViewContext.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

// A button that draws nothing: the whole header answers the notch click.
class ClearButton : public QAbstractButton {
public:
    explicit ClearButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::NoFocus); }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// One section tab: the section's title, or its symbol when compact.
class SectionTab : public QAbstractButton {
public:
    SectionTab(const WorkspaceSectionRecord& section, QWidget* parent)
        : QAbstractButton(parent)
        , m_section(section.id)
        , m_title(section.title)
        , m_symbol(section.symbol)
    {
        // Reached with Tab, like the toolbar's actions; a click leaves the keyboard where it was.
        setFocusPolicy(Qt::TabFocus);
        setToolTip(m_title);
        setAccessibleName(QStringLiteral("Show ") + m_title);
    }

    WorkspaceSection section() const { return m_section; }

    // Must run before the tab is measured: the mode, the text and the selected weight all affect
    // the size hint.
    void configure(bool compact, bool selected)
    {
        m_compact = compact;
        m_selected = selected;
        setText(compact ? QString() : m_title);
        update();
    }

    QSize sizeHint() const override
    {
        if (m_compact)
            return QSize(28, height());
        // A title 50 pixels wide gets the minimum of 72, one 90 wide gets 98. The font is heavier
        // when selected, so selection alone can change the width.
        return QSize(std::max(72, QFontMetrics(tabFont()).horizontalAdvance(text()) + 8), height());
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusInEvent(event);
        FocusRing::focusIn(*this, *event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The ring is inset by 4 pixels at the top and bottom, and is painted first so that the
        // title or symbol lies over it.
        if (FocusRing::shows(*this))
            FocusRing::paint(painter, *this, QRectF(rect()).adjusted(0, 4, 0, -4));
        QColor colour = palette().color(QPalette::WindowText);
        if (!m_selected)
            colour.setAlphaF(0.62);
        if (m_compact) {
            // The pixmap is requested in the current text colour and at the screen's pixel ratio,
            // so dimming an unselected tab also dims its symbol.
            const QPixmap symbol =
                SymbolImage::pixmap(m_symbol, QSize(symbolSize, symbolSize), colour, devicePixelRatioF());
            painter.drawPixmap((width() - symbolSize) / 2, (height() - symbolSize) / 2, symbol);
            return;
        }
        painter.setPen(colour);
        painter.setFont(tabFont());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    // A symbol about as tall as the 14-point titles it stands in for.
    static constexpr int symbolSize = 18;

    QFont tabFont() const
    {
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
        return f;
    }

    WorkspaceSection m_section;
    QString m_title;
    QString m_symbol;
    bool m_compact = true;
    bool m_selected = false;
};

} // namespace

double DashboardNotchHeader::sideWidth(double width, double cutoutWidth)
{
    // A header 1000 wide with a cut-out of 200 leaves 400 on each side; a cut-out wider than the
    // header leaves 0 instead of a negative width.
    const double side = std::max(0.0, (width - cutoutWidth) * 0.5);
    return std::isnan(side) ? 0 : side;
}

DashboardNotchHeader::DashboardNotchHeader(AppStore&, ViewContext& app, QWidget* parent) : QWidget(parent), m_app(&app)
{
    setObjectName(QStringLiteral("dashboardNotchHeader"));
    auto* notch = new ClearButton(this);
    notch->setAccessibleName(QStringLiteral("Notch"));
    notch->setToolTip(QStringLiteral("Click to pin or hide the task"));
    // The context is held through a QPointer and checked at the click, because it may be gone
    // before the header is.
    connect(notch, &QAbstractButton::clicked, this, [this] {
        if (m_app)
            m_app->host().toggleNotch();
    });
    m_notchButton = notch;
    for (const WorkspaceSectionRecord& record : app.pages().sections()) {
        auto* tab = new SectionTab(record, this);
        const WorkspaceSection section = record.id;
        // The selection waits until the click has been delivered, since it can change the page and
        // lay out these tabs again. With the header as context object, a call still queued when
        // the header is destroyed is dropped.
        connect(tab, &QAbstractButton::clicked, this, [this, section] {
            QMetaObject::invokeMethod(
                this, [this, section] { select(section); }, Qt::QueuedConnection);
        });
        m_tabs.push_back(tab);
    }
    const auto refresh = [this] { relayout(); };
    connect(&app.navigation(), &Navigation::pageChanged, this, refresh);
    connect(&app.navigation(), &Navigation::selectedSectionChanged, this, refresh);
    connect(&app.host(), &DashboardHost::notchInsetChanged, this, refresh);
    connect(&app.host(), &DashboardHost::notchCutoutWidthChanged, this, refresh);
    relayout();
}

QAbstractButton* DashboardNotchHeader::tab(WorkspaceSection section) const
{
    for (QAbstractButton* tab : m_tabs) {
        // The cast holds because the constructor puts only SectionTab objects into the list.
        // SectionTab has no Q_OBJECT of its own, so qobject_cast is not an option.
        if (static_cast<SectionTab*>(tab)->section() == section)
            return tab;
    }
    return nullptr;
}

void DashboardNotchHeader::select(WorkspaceSection section)
{
    ViewContext* app = m_app;
    if (!app)
        return;
    // From another page the tasks page is opened first; both cases then go on to flush editing
    // before the section changes.
    if (app->navigation().page() != AppPage::tasks)
        app->navigation().openPage(AppPage::tasks, {.captureSize = true});
    app->editing().flushEditing();
    app->navigation().activateSection(section);
}

void DashboardNotchHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void DashboardNotchHeader::relayout()
{
    if (!m_app)
        return;
    const double cutout = m_app->host().notchCutoutWidth();
    const double side = sideWidth(width(), cutout);
    // The mode depends on the width of one side, not of the header: 700 wide with a cut-out of 200
    // leaves 250, below the limit of 280, so the tabs show symbols.
    m_compact = isCompact(side);
    const int tabHeight = int(std::lround(std::max(0.0, m_app->host().notchInset())));
    const int padding = m_compact ? 8 : 18;
    m_notchButton->setGeometry(rect());
    for (QAbstractButton* button : m_tabs) {
        auto* tab = static_cast<SectionTab*>(button);
        tab->configure(m_compact, m_app->navigation().page() == AppPage::tasks
                                      && m_app->navigation().selectedSection() == tab->section());
    }
    const int top = (height() - tabHeight) / 2;
    // The left group hugs the notch from the left, the right group from the right; both are
    // clipped to their side.
    const int sideInt = int(std::floor(side));
    const int rightStart = int(std::lround(side + cutout));
    // The first half of the sections on the left of the housing, the rest on its right.
    const int leftCount = int(m_tabs.size() + 1) / 2;
    // The left group is placed from the notch outwards, so its last section comes first. With a
    // side of 250 and compact padding of 8, x starts at 242; tabs 28 wide then land at 214 and
    // 180, with 6 pixels between them.
    int x = sideInt - padding;
    for (int i = leftCount - 1; i >= 0; --i) {
        QWidget* tab = m_tabs[size_t(i)];
        const int w = tab->sizeHint().width();
        x -= w;
        tab->setGeometry(x, top, w, tabHeight);
        // A tab that would cross the header's outer edge is hidden whole rather than cut. Those
        // further out have a smaller x still, so they are hidden too.
        tab->setVisible(x >= 0);
        x -= 6;
    }
    x = rightStart + padding;
    for (int i = leftCount; i < int(m_tabs.size()); ++i) {
        QWidget* tab = m_tabs[size_t(i)];
        const int w = tab->sizeHint().width();
        tab->setGeometry(x, top, w, tabHeight);
        // The mirror of the left side: a tab stays visible only while its right edge fits inside
        // the header.
        tab->setVisible(x + w <= width());
        x += w + 6;
    }
    // The notch button covers the whole header, so the tabs have to be above it to receive their
    // own clicks.
    for (QAbstractButton* tab : m_tabs)
        tab->raise();
}

} // namespace velmo

#include "moc_DashboardNotchHeader.cpp"
