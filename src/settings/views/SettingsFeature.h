#pragma once

#include "SettingsServices.h"

#include "common/Feature.h"

#include <functional>
#include <memory>

namespace velmo {

class FileChooser;
class OpenAIKeyStorage;
class SecretStore;
class UrlOpener;
struct FeatureContext;

// The Settings page in the shell: it puts the page on the dashboard and keeps what the page
// reaches (the OpenAI key in the keyring, the file chooser, the file manager). While one of the
// page's sheets or choosers is open, the dashboard stays.
class SettingsFeature final : public Feature {
public:
    // Replacements for tests; an empty entry uses the desktop's own.
    struct Makers {
        std::function<std::unique_ptr<OpenAIKeyStorage>()> keys;
        FileChooser* chooser = nullptr;
        UrlOpener* opener = nullptr;
    };

    explicit SettingsFeature(const FeatureContext& context);
    ~SettingsFeature() override;

    void launch(bool /*workspaceUsable*/) override {}
    void shutdown() override {}
    bool holdsDashboardOpen() const override;
    // The Settings page from the tray's menu and the application menu (Ctrl+,).
    std::vector<FeatureCommand> commands() const override;

    SettingsServices& services() { return *m_services; }

private:
    const FeatureContext& m_context;
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<OpenAIKeyStorage> m_keys;
    std::unique_ptr<UrlOpener> m_opener;
    std::unique_ptr<SettingsServices> m_services;
};

} // namespace velmo
