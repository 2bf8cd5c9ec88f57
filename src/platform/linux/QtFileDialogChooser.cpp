#include "QtFileDialogChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace velmo {

namespace {

// The window the chooser belongs to: the asking view's, else the one the user is in. Made
// its child, the chooser is a dialog of that window to the window manager (transient for
// it), so it opens in front of it, also of a dashboard kept above other windows; without a
// parent it would be a dialog of the application's hidden leader window, and open behind.
QWidget* ownerWindow(const QPointer<QObject>& owner)
{
    if (auto* view = qobject_cast<QWidget*>(owner.data()); view && view->window()->isVisible())
        return view->window();
    return QApplication::activeWindow();
}

// Shows `dialog` and hands its answer to `completion` once it ends.
void runFileDialog(QFileDialog* dialog, const QString& message, const QStringList& mimeTypes,
                   FileChooser::Completion completion)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    if (!mimeTypes.isEmpty())
        dialog->setMimeTypeFilters(mimeTypes);
    dialog->setAccessibleName(message);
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

} // namespace

void QtFileDialogChooser::chooseFileToOpen(const OpenRequest& request, Completion completion)
{
    auto* dialog = new QFileDialog(ownerWindow(request.owner), request.message,
                                   request.folder.isEmpty() ? QDir::homePath() : request.folder);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    runFileDialog(dialog, request.message, request.mimeTypes, std::move(completion));
}

void QtFileDialogChooser::chooseFileToSave(const SaveRequest& request, Completion completion)
{
    auto* dialog = new QFileDialog(ownerWindow(request.owner), request.message, QDir::homePath());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    runFileDialog(dialog, request.message, request.mimeTypes, std::move(completion));
    // Set once the filters are, which would otherwise clear it.
    dialog->selectFile(request.fileName);
}

QtFileDialogChooser& QtFileDialogChooser::shared()
{
    static QtFileDialogChooser chooser;
    return chooser;
}

} // namespace velmo
