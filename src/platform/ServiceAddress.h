#pragma once

#include <QUrl>

namespace velmo {

// Whether Velmo may talk to an outside service at this address: https with a host, or plain
// http only to the loopback addresses 127.0.0.1 and ::1 (local servers, as in tests). No
// user name or password inside the address, no fragment.
bool isServiceAddress(const QUrl& url);

} // namespace velmo
