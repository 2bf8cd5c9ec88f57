#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmo {

// Lets the user pick a file to open, without blocking the rest of the program: the answer
// comes later through a callback on the main thread.
class FileChooser {
public:
    struct OpenRequest {
        // What the user is asked to choose, shown with the chooser.
        QString message;
        // MIME types offered (for example "application/json"); empty: any file.
        QStringList mimeTypes;
        // The folder the chooser starts in; empty: the home folder.
        QString folder = {};
        // What asks (a view): the chooser stands in front of its window. None: in front of the
        // window the user is in.
        QPointer<QObject> owner = {};
    };
    struct SaveRequest {
        QString message;
        // The file name proposed, in the home folder.
        QString fileName;
        QStringList mimeTypes;
        QPointer<QObject> owner = {};
    };

    // The chosen file's path, or nothing when the user cancelled or chose no file.
    using Completion = std::function<void(std::optional<QString> path)>;

    virtual ~FileChooser() = default;

    // Shows the chooser for one existing file and returns at once. The completion runs once,
    // when the chooser ends.
    virtual void chooseFileToOpen(const OpenRequest& request, Completion completion) = 0;
    // Likewise for a file to write, new or to be replaced.
    virtual void chooseFileToSave(const SaveRequest& request, Completion completion) = 0;
};

} // namespace velmo
