#pragma once

#include <QDialog>

namespace velmo {

// A sheet of the Settings page: a frameless dialog over the dashboard, in the dashboard's
// colours, of a fixed size, centred over the window it belongs to and deleted when closed.
// Escape closes it as its cancelling button does.
// A height of 0 makes it as tall as its content.
class SettingsSheet : public QDialog {
    Q_OBJECT
public:
    SettingsSheet(const QString& title, QSize size, QWidget* parent);

    // Whether a sheet, or a file or colour chooser, of the Settings page is open now.
    static bool anyOpen();

protected:
    void showEvent(QShowEvent* event) override;
    // A frameless window of the page's colour: an edge sets it apart from the page behind it.
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmo
