/*
 * Ties one clipboard service and one copier to the dashboard. Construction registers the page and
 * the copier, the lifecycle calls start and stop the polling, and commands() returns the hot key,
 * the menu entries and the number shortcuts. The page and the copy commands keep references to the
 * copier held here, so this object has to outlive their use.
 */
#include "ClipboardFeature.h"

#include "ClipboardView.h"

#include "clipboard/ClipboardService.h"
#include "ui/DashboardHost.h"
#include "ui/FeatureContext.h"
#include "ui/Navigation.h"
#include "ui/PageViews.h"
#include "ui/ViewContext.h"

#include <QKeySequence>

namespace velmo {

ClipboardFeature::ClipboardFeature(const FeatureContext& context)
    : ClipboardFeature(context.store, context.isIsolated, context.pages, context.views)
{}

ClipboardFeature::ClipboardFeature(AppStore& store, bool isolated, PageViews& pages, ViewContext& views)
    : ClipboardFeature(std::make_unique<ClipboardService>(store, isolated), store, pages, views)
{}

// The other two constructors end here. m_service is declared before m_copier in the class, so the
// service exists when the copier takes its reference and is destroyed after it; swapping the two
// members would break that.
ClipboardFeature::ClipboardFeature(std::unique_ptr<ClipboardService> service, AppStore& store, PageViews& pages,
                                   ViewContext& views)
    : m_service(std::move(service))
    , m_views(views)
    , m_copier(*m_service, store, views)
{
    // The factory captures `this` for the copier, so it must not run once this object is gone.
    pages.setPage(AppPage::clipboard, [this](ViewContext& context, QWidget* parent) -> QWidget* {
        return new ClipboardView(context.store(), context, m_copier, parent);
    });
    m_views.setClipCopying(&m_copier);
}

ClipboardFeature::~ClipboardFeature()
{
    // Withdraws its own registration alone: a copier that someone else has set since then stays in
    // place.
    if (m_views.clipCopying() == &m_copier)
        m_views.setClipCopying(nullptr);
}

void ClipboardFeature::launch(bool workspaceUsable)
{
    // A workspace that is not usable yet leaves the polling to workspaceBecameUsable().
    if (workspaceUsable)
        m_service->start();
}

void ClipboardFeature::workspaceBecameUsable()
{
    // May follow a launch that already started the service, as a repeated start changes nothing.
    m_service->start();
}

void ClipboardFeature::shutdown()
{
    m_service->stop();
}

std::vector<FeatureCommand> ClipboardFeature::commands() const
{
    std::vector<FeatureCommand> commands;
    // Captured by value in the runs, which are called long after this method has returned.
    ViewContext* views = &m_views;
    const auto openPage = [views] { views->navigation().openPage(AppPage::clipboard, {.captureSize = true}); };
    // Portable text spells a shortcut the same way in every locale, as in "Ctrl+Alt+V".
    const auto keys = [](QKeyCombination combination) {
        return QKeySequence(combination).toString(QKeySequence::PortableText);
    };
    // What the tray item's click and Ctrl+Alt+V do: the page, or away with it when it is the
    // one shown. In no menu and on no window; first among the hot keys.
    commands.push_back({.id = QStringLiteral("toggleClipboard"),
                        .title = QStringLiteral("Clipboard"),
                        .run =
                            [views, openPage] {
                                // Both conditions count: navigation may still name the Clipboard
                                // page while the dashboard is hidden, and then the page has to be
                                // opened.
                                if (views->host().isDashboardShown()
                                    && views->navigation().page() == AppPage::clipboard)
                                    views->host().closePanel();
                                else
                                    openPage();
                            },
                        .context = FeatureCommand::Context::global,
                        .hotKey = keys(Qt::ControlModifier | Qt::AltModifier | Qt::Key_V),
                        .order = 100});
    // First among the pages of the tray's menu and the application menu, and Ctrl+3 in the
    // View menu.
    commands.push_back({.id = QStringLiteral("statusClipboard"),
                        .title = QStringLiteral("Clipboard"),
                        .run = openPage,
                        .menu = QStringLiteral("statusMenu"),
                        .context = FeatureCommand::Context::global,
                        .order = 100});
    commands.push_back({.id = QStringLiteral("menuClipboard"),
                        .title = QStringLiteral("Clipboard"),
                        .run = openPage,
                        .menu = QStringLiteral("applicationMenu"),
                        .group = QStringLiteral("pages"),
                        .order = 100});
    commands.push_back({.id = QStringLiteral("viewClipboard"),
                        .title = QStringLiteral("Clipboard"),
                        .shortcut = keys(QKeyCombination(Qt::ControlModifier, Qt::Key_3)),
                        .run = openPage,
                        .menu = QStringLiteral("viewMenu")});

    ClipCopier* copier = &m_copier;
    // Qt's digit keys have consecutive codes, so number 4 gives Key_0 + 4 = Key_4, the id
    // copyClip4 and a run that calls copyListed(4). The number is captured by value, so each run
    // keeps its own. The clip is looked up when the command runs, not here.
    for (int number = 1; number <= 9; ++number)
        commands.push_back({.id = QStringLiteral("copyClip%1").arg(number),
                            .title = QStringLiteral("Copy clip %1").arg(number),
                            .shortcut = QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_0 + number)))
                                            .toString(QKeySequence::PortableText),
                            .run = [copier, number] { copier->copyListed(number); },
                            .context = FeatureCommand::Context::page,
                            .page = rawValue(AppPage::clipboard)});
    return commands;
}

} // namespace velmo
