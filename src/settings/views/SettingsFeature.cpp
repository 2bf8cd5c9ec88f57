/*
 * Gathers what the settings page needs, registers the maker of that page and offers two commands
 * that open it. Each outside service comes from the context's makers if one is supplied there and
 * otherwise from a desktop implementation. The services are kept by this object and passed to the
 * page by reference, so they have to outlive the pages made from them.
 */
#include "SettingsFeature.h"

#include "SettingsPage.h"
#include "SettingsSheet.h"

#include "ai/OpenAIKeychain.h"
#include "ai/VelmoAIConfiguration.h"
#include "platform/AppInfo.h"
#include "platform/linux/DesktopEntryNames.h"
#include "platform/linux/DesktopUrlOpener.h"
#include "platform/linux/LibsecretSecretStore.h"
#include "platform/linux/QtFileDialogChooser.h"
#include "ui/CloudAccountViews.h"
#include "ui/FeatureContext.h"
#include "ui/FeatureRegistry.h"
#include "ui/Navigation.h"
#include "ui/PageViews.h"

#include <QKeySequence>

namespace velmo {

SettingsFeature::SettingsFeature(const FeatureContext& context) : m_context(context)
{
    const auto makers = context.makers.get<Makers>();
    if (makers.keys) {
        m_keys = makers.keys();
    } else {
        // The keyring is opened only when the AI section reads the key.
        m_secrets = std::make_unique<LibsecretSecretStore>();
        // The key store is built on the secret store, so that one has to be made first.
        m_keys = std::make_unique<OpenAIKeychain>(*m_secrets);
    }
    // A supplied opener stays the property of its supplier; just the fallback is owned here,
    // through m_opener.
    UrlOpener* opener = makers.opener;
    if (!opener) {
        m_opener = std::make_unique<DesktopUrlOpener>();
        opener = m_opener.get();
    }
    m_services = std::make_unique<SettingsServices>(SettingsServices{
        .keys = *m_keys,
        .sharedAI = VelmoAIConfiguration::isShared(AppInfo::installed()),
        .chooser = makers.chooser ? *makers.chooser : QtFileDialogChooser::shared(),
        .opener = *opener,
        .applicationIdentifier = [](const QString& path) { return DesktopEntryNames::identifierOf(path); },
        // Found when the page is built, once every feature has been made.
        .cloudSection = [&features = context.features](QWidget* parent) -> QWidget* {
            // The section is optional: with no cloud views registered the result is null, and the
            // caller has to allow for that.
            CloudAccountViews* cloud = features.find<CloudAccountViews>();
            return cloud ? cloud->makeAccountSection(parent) : nullptr;
        },
    });
    // The maker captures this object and may run long after the constructor, so the feature must
    // still exist whenever the page is built.
    context.pages.setPage(AppPage::settings, [this](ViewContext& views, QWidget* parent) -> QWidget* {
        return new SettingsPage(views, *m_services, parent);
    });
}

SettingsFeature::~SettingsFeature() = default;

bool SettingsFeature::holdsDashboardOpen() const
{
    // Both are needed: an open sheet does not hold the dashboard while another page is showing.
    return m_context.navigation.page() == AppPage::settings && SettingsSheet::anyOpen();
}

std::vector<FeatureCommand> SettingsFeature::commands() const
{
    // The commands capture the navigation and not this feature, so a copy of them stays usable for
    // as long as the navigation exists.
    Navigation* navigation = &m_context.navigation;
    const auto openPage = [navigation] { navigation->openPage(AppPage::settings, {.captureSize = true}); };
    // Last among the pages of the tray's menu and the application menu.
    return {{.id = QStringLiteral("statusSettings"),
             .title = QStringLiteral("Settings"),
             .run = openPage,
             .menu = QStringLiteral("statusMenu"),
             .context = FeatureCommand::Context::global,
             .order = 800},
            {.id = QStringLiteral("menuSettings"),
             .title = QStringLiteral("Settings…"),
             .shortcut =
                 QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Comma)).toString(QKeySequence::PortableText),
             .run = openPage,
             .menu = QStringLiteral("applicationMenu"),
             .group = QStringLiteral("pages"),
             .order = 800}};
}

} // namespace velmo
