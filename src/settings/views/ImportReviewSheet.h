#pragma once

#include "SettingsSheet.h"

#include "store/VelmoArchive.h"

class QLabel;
class QPushButton;

namespace velmo {

// The review of an archive before it is imported: when it was made, what it holds and what an
// import does. "Confirm import" (Return) asks for the import; "Cancel" (Escape) closes it.
// The store's error, while it has one, shows at its foot.
class ImportReviewSheet : public SettingsSheet {
    Q_OBJECT
public:
    ImportReviewSheet(VelmoArchive archive, QWidget* parent);

    const VelmoArchive& archive() const { return m_archive; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* errorText() const { return m_error; }
    void showError(const std::optional<QString>& error);

Q_SIGNALS:
    void confirmed();

private:
    VelmoArchive m_archive;
    QLabel* m_error = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace velmo
