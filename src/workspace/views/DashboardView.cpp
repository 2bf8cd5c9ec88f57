#include "DashboardView.h"

#include "DashboardNotchHeader.h"
#include "DashboardToolbar.h"
#include "HistoryView.h"
#include "SectionPlaceholder.h"
#include "TasksNotesView.h"
#include "UnifiedSearchView.h"
#include "WorkspacePaneView.h"
#include "ui/DashboardPalette.h"

#include "store/AppStore.h"
#include "ui/DashboardAppearance.h"
#include "ui/DashboardHost.h"
#include "ui/DashboardOutline.h"
#include "ui/EditingSessions.h"
#include "ui/Messages.h"
#include "ui/Navigation.h"
#include "ui/PageViews.h"
#include "ui/ViewContext.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace velmo {

namespace {

// The thin line under the free panel's toolbar.
class HeaderDivider : public QWidget {
public:
    explicit HeaderDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.25 * 0.5);
        painter.fillRect(rect(), line);
    }
};

// Lies over the whole dashboard while the search sheet is up: it dims what is behind the
// sheet and keeps the pointer from reaching it, as a sheet does.
class SheetDimming : public QWidget {
public:
    explicit SheetDimming(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("searchSheetDimming"));
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.4));
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
};

QFont captionFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(11);
    return f;
}

} // namespace

DashboardView::Backdrop DashboardView::backdrop(AppBackdrop setting, bool docked, AppPage page)
{
    if (setting == AppBackdrop::glass)
        return Backdrop::glass;
    return docked || page == AppPage::tasks ? Backdrop::black : Backdrop::windowBackground;
}

DashboardView::DashboardView(AppStore& store, ViewContext& app, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_app(&app)
{
    setObjectName(QStringLiteral("dashboardView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Page area: the workspace, always present, and the page of the moment above it.
    m_pageArea = new QWidget(this);
    m_pageArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pageArea->installEventFilter(this);
    m_tasksNotes = new TasksNotesView(store, app);
    m_workspace = new WorkspacePaneView(m_tasksNotes, app.navigation().page() == AppPage::tasks, true, m_pageArea);
    layout->addWidget(m_pageArea, 1);

    // Header: the toolbar and its divider when free, the notch header when docked. It sits on
    // top but is made after the page, so opening the panel gives the first control of the page
    // the keyboard, not the first toolbar button; Tab reaches the toolbar after the page.
    m_header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(m_header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    m_toolbar = new DashboardToolbar(store, app, m_header);
    m_headerDivider = new HeaderDivider(m_header);
    m_notchHeader = new DashboardNotchHeader(store, app, m_header);
    headerLayout->addWidget(m_toolbar);
    headerLayout->addWidget(m_headerDivider);
    headerLayout->addWidget(m_notchHeader);
    layout->insertWidget(0, m_header);

    m_bottom = new QWidget(this);
    auto* bottomLayout = new QVBoxLayout(m_bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 8);
    m_bottomToolbar = new DashboardToolbar(store, app, m_bottom);
    bottomLayout->addWidget(m_bottomToolbar);
    layout->addWidget(m_bottom);

    // Status line: the save error with its action, or the transient message.
    m_errorLine = new QWidget(this);
    auto* errorLayout = new QHBoxLayout(m_errorLine);
    errorLayout->setContentsMargins(10, 10, 10, 10);
    errorLayout->setSpacing(12);
    m_errorText = new QLabel(m_errorLine);
    m_errorText->setFont(captionFont(font()));
    m_errorText->setWordWrap(true);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorText->setForegroundRole(QPalette::PlaceholderText);
    m_errorButton = new QPushButton(m_errorLine);
    m_errorButton->setFont(captionFont(font()));
    m_errorButton->setFlat(true);
    m_errorButton->setFocusPolicy(Qt::NoFocus);
    connect(m_errorButton, &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_app)
                    return;
                if (m_store.recoveryRequired()) {
                    m_app->navigation().openPage(AppPage::settings, {.captureSize = true});
                } else {
                    m_app->editing().flushEditing();
                    m_store.save();
                }
            },
            Qt::QueuedConnection);
    });
    errorLayout->addWidget(m_errorText, 1, Qt::AlignTop);
    errorLayout->addWidget(m_errorButton, 0, Qt::AlignTop);
    layout->addWidget(m_errorLine);

    m_message = new QLabel(this);
    m_message->setFont(captionFont(font()));
    m_message->setWordWrap(true);
    m_message->setContentsMargins(10, 10, 10, 10);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_message);

    const auto update = [this] { refresh(); };
    connect(&app.navigation(), &Navigation::pageChanged, this, update);
    connect(&app.navigation(), &Navigation::selectedSectionChanged, this, update);
    connect(&app.host(), &DashboardHost::notchInsetChanged, this, update);
    connect(&app.host(), &DashboardHost::dashboardFillsScreenChanged, this, update);
    connect(&app.messages(), &Messages::messageChanged, this, update);
    connect(&store, &AppStore::lastErrorChanged, this, update);
    connect(&store, &AppStore::recoveryRequiredChanged, this, update);
    connect(&store.settings(), &SettingsStore::changed, this, update);
    connect(&app.navigation(), &Navigation::searchPresentedChanged, this, &DashboardView::refreshSearch);
    refresh();
    refreshSearch();
}

bool DashboardView::docked() const
{
    return m_app && m_app->host().notchInset() > 0;
}

void DashboardView::refresh()
{
    if (!m_app)
        return;
    const AppPage page = m_app->navigation().page();
    const bool isDocked = docked();
    const AppBackdrop setting = m_store.settings().current().appBackdrop;

    const bool dark = DashboardAppearance::usesDark(page, isDocked, setting);
    if (dark != m_dark || !m_paletteApplied) {
        m_paletteApplied = true;
        m_dark = dark;
        // Dark only where the black backdrop asks for it; otherwise the desktop's palette.
        setPalette(dark ? DashboardPalette::dark() : QPalette());
    }
    m_backdrop = backdrop(setting, isDocked, page);

    m_toolbar->setVisible(!isDocked);
    m_headerDivider->setVisible(!isDocked);
    m_notchHeader->setVisible(isDocked);
    m_notchHeader->setFixedHeight(isDocked ? int(std::lround(m_app->host().notchInset())) : 0);

    refreshPage();
    m_pageArea->setEnabled(!(m_store.recoveryRequired() && page != AppPage::settings));

    m_bottom->setVisible(
        isDocked && !(page == AppPage::tasks && m_app->navigation().selectedSection() == WorkspaceSection::tasks));

    const std::optional<QString> error = m_store.lastError();
    m_errorLine->setVisible(error.has_value());
    if (error) {
        m_errorText->setText(*error);
        m_errorButton->setText(m_store.recoveryRequired() ? QStringLiteral("Recovery")
                                                          : QStringLiteral("Retry saving"));
    }
    const std::optional<QString> message = m_app->messages().message();
    m_message->setVisible(!error && message.has_value());
    m_message->setText(message.value_or(QString()));

    setMinimumSize(isDocked ? QSize(0, 0) : QSize(320, 150));
    update();
}

void DashboardView::refreshPage()
{
    const AppPage page = m_app->navigation().page();
    m_workspace->setPaneVisible(page == AppPage::tasks);
    if (m_builtPage == page)
        return;
    if (m_page) {
        // The page may still be inside the click that changed the page.
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = nullptr;
    m_builtPage = page;
    // Clipboard, Completed tasks and Settings are made anew each time they are shown.
    switch (page) {
    case AppPage::clipboard:
        m_page = m_app->pages().makePage(page, *m_app, m_pageArea);
        if (!m_page)
            m_page = new SectionPlaceholder(QStringLiteral("Clipboard"), m_pageArea);
        break;
    case AppPage::history: m_page = new HistoryView(m_store, *m_app, m_pageArea); break;
    case AppPage::settings:
        m_page = m_app->pages().makePage(page, *m_app, m_pageArea);
        if (!m_page)
            m_page = new SectionPlaceholder(QStringLiteral("Settings"), m_pageArea);
        break;
    case AppPage::tasks: break;
    }
    if (m_page) {
        m_page->show();
        m_page->raise();
    }
    layoutPageArea();
}

void DashboardView::refreshSearch()
{
    if (!m_app)
        return;
    if (m_app->navigation().searchPresented() && !m_search) {
        // A new sheet each time, so the query starts empty.
        m_dimming = new SheetDimming(this);
        m_dimming->setGeometry(rect());
        m_dimming->show();
        m_dimming->raise();
        auto* sheet = new UnifiedSearchView(m_store, *m_app, this);
        m_search = sheet;
        layoutPageArea();
        sheet->show();
        sheet->raise();
        // Typing goes straight into the search field.
        if (QWidget* top = window(); top && top->isVisible() && !top->isActiveWindow())
            top->activateWindow();
        sheet->field()->setFocus(Qt::OtherFocusReason);
    } else if (!m_app->navigation().searchPresented() && m_search) {
        // The sheet may be inside the click or the key that closed it: it goes afterwards.
        m_search->hide();
        m_search->deleteLater();
        m_search = nullptr;
        if (m_dimming) {
            m_dimming->hide();
            m_dimming->deleteLater();
            m_dimming = nullptr;
        }
    }
}

void DashboardView::layoutPageArea()
{
    m_workspace->setPaneGeometry(m_pageArea->rect());
    if (m_page)
        m_page->setGeometry(m_pageArea->rect());
    if (m_search) {
        // The sheet sits over the page area, at most 550 × 440.
        const QRect area = m_pageArea->geometry();
        const QSize size(std::min(550, area.width()), std::min(440, area.height()));
        m_search->setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
    }
}

void DashboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_dimming)
        m_dimming->setGeometry(rect());
}

void DashboardView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A sheet lasts while the panel shows it: closing the panel dismisses the search, so the
    // next search starts empty.
    if (!event->spontaneous() && m_app && m_app->navigation().searchPresented())
        m_app->navigation().setSearchPresented(false);
}

bool DashboardView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pageArea && event->type() == QEvent::Resize)
        layoutPageArea();
    return QWidget::eventFilter(watched, event);
}

void DashboardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    switch (m_backdrop) {
    case Backdrop::black: fill = Qt::black; break;
    // Without a translucent glass the desktop's window colour stands in for it.
    case Backdrop::glass:
    case Backdrop::windowBackground: fill = palette().color(QPalette::Window); break;
    }
    const bool fills = m_app && m_app->host().dashboardFillsScreen();
    painter.fillPath(DashboardOutline{docked(), fills}.path(QRectF(rect())), fill);
}

void DashboardView::mousePressEvent(QMouseEvent* event)
{
    // A click that no control takes ends in-place editing of the docked panel.
    if (docked() && m_app) {
        m_app->editing().flushEditing();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace velmo

#include "moc_DashboardView.cpp"
