#include "QtFileDialogChooser.h"

#include <QDir>
#include <QFileDialog>

namespace velmo {

void QtFileDialogChooser::chooseFileToOpen(const OpenRequest& request, Completion completion)
{
    auto* dialog = new QFileDialog(nullptr, request.message, QDir::homePath());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!request.mimeTypes.isEmpty())
        dialog->setMimeTypeFilters(request.mimeTypes);
    dialog->setAccessibleName(request.message);
    // finished() comes once, for Open, Cancel, Escape and the window's close button alike.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion = std::move(completion)](int result) {
        std::optional<QString> path;
        if (result == QDialog::Accepted) {
            const QStringList chosen = dialog->selectedFiles();
            if (!chosen.isEmpty() && !chosen.first().isEmpty())
                path = chosen.first();
        }
        if (completion)
            completion(path);
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QtFileDialogChooser& QtFileDialogChooser::shared()
{
    static QtFileDialogChooser chooser;
    return chooser;
}

} // namespace velmo
