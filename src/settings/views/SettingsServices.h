#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace velmo {

class FileChooser;
class OpenAIKeyStorage;
class UrlOpener;

// What the Settings page reaches besides the views' context: the OpenAI key for the AI
// section, the file chooser of export, import and excluded applications, the file manager,
// and the cloud account section. The feature owns it.
struct SettingsServices {
    OpenAIKeyStorage& keys;
    // Velmo's shared AI service needs no key of the user's.
    bool sharedAI = false;
    FileChooser& chooser;
    // Opens folders in the file manager.
    UrlOpener& opener;
    // The identifier the clipboard compares of the application of a chosen desktop entry.
    std::function<std::optional<QString>(const QString& entryPath)> applicationIdentifier;
    // Makes the cloud account section; none, or null from it, where no cloud is part of the
    // shell.
    std::function<QWidget*(QWidget* parent)> cloudSection;
    // Dialogs and choosers of the page that are open: the dashboard stays while any is.
    int openDialogs = 0;
};

} // namespace velmo
