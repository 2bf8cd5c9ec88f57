/*
 * Lays out one archive's date, counts and explanation over a row of two buttons, and leaves the
 * import to whoever listens to confirmed(). A confirm click just emits that signal and does not
 * close the sheet, so it is still there for showError() to report a failure.
 */
#include "ImportReviewSheet.h"

#include "ui/SettingsControls.h"

#include "settings/SettingsText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmo {

ImportReviewSheet::ImportReviewSheet(VelmoArchive archive, QWidget* parent)
    : SettingsSheet(SettingsText::reviewImport, QSize(480, 0), parent)
    , m_archive(std::move(archive))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(20);
    column->addWidget(SettingsControls::text(SettingsText::reviewImport, 15, this, QFont::DemiBold));
    // Read from m_archive: the parameter was moved from in the initializer list.
    column->addWidget(SettingsControls::caption(SettingsText::backupFrom(m_archive.createdAt), this));
    column->addWidget(SettingsControls::text(SettingsText::archiveCounts(m_archive), 13, this));
    column->addWidget(SettingsControls::text(SettingsText::importExplanation, 13, this, QFont::Normal, true));
    m_error = SettingsControls::caption(QString(), this);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->hide();
    column->addWidget(m_error);
    // 480 less the two 28-pixel margins leaves 424 for each label. The error label is already a
    // child here, so it gets the width too and a long error wraps inside the sheet.
    for (QLabel* label : findChildren<QLabel*>())
        label->setFixedWidth(480 - 56);

    auto* buttons = new QHBoxLayout;
    m_cancel = SettingsControls::button(SettingsText::cancel, this);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    m_confirm = new QPushButton(SettingsText::confirmImport, this);
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, &ImportReviewSheet::confirmed);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
}

void ImportReviewSheet::showError(const std::optional<QString>& error)
{
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    // Showing, hiding or rewording the error changes the height the layout needs.
    adjustSize();
}

} // namespace velmo

#include "moc_ImportReviewSheet.cpp"
