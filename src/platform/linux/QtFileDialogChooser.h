#pragma once

#include "platform/FileChooser.h"

namespace velmo {

// Qt's file dialog, in front of the window that asked for it but not modal to it, with the
// desktop's own dialog where the platform theme provides one. Needs a QApplication.
class QtFileDialogChooser final : public FileChooser {
public:
    void chooseFileToOpen(const OpenRequest& request, Completion completion) override;
    void chooseFileToSave(const SaveRequest& request, Completion completion) override;

    // The one the running application uses.
    static QtFileDialogChooser& shared();
};

} // namespace velmo
