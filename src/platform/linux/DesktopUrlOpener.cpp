#include "DesktopUrlOpener.h"

#include <QDesktopServices>

namespace velmo {

namespace {

void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

bool DesktopUrlOpener::open(const QUrl& url)
{
    if (!url.isValid())
        return false;
    // When Qt cannot open an address it prints it whole, and the addresses Velmo opens can
    // carry sign-in values: nothing of this call reaches the terminal.
    const QtMessageHandler previous = qInstallMessageHandler(silence);
    const bool opened = QDesktopServices::openUrl(url);
    qInstallMessageHandler(previous);
    return opened;
}

} // namespace velmo
