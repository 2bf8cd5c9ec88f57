#include "DesktopUrlOpener.h"

#include <QDesktopServices>

namespace velmo {

bool DesktopUrlOpener::open(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

} // namespace velmo
