#pragma once

#include <QByteArrayView>
#include <QStringView>

namespace velmo {

// What may go into an HTTP header Velmo sends. Every value that comes from outside (a token a
// server issued, an etag it returned) passes these checks before it is sent, so no answer can
// smuggle a line break, and with it a header of its own, into a later request.

// A bearer or refresh token: RFC 6750's b64token, 1*( ALPHA / DIGIT / "-" / "." / "_" / "~"
// / "+" / "/" ) *"=".
bool isBearerToken(QStringView token);
// A header name: one or more of HTTP's token characters.
bool isHeaderName(QByteArrayView name);
// A header value: visible characters, with spaces and tabs only between them. No control
// character (CR, LF and NUL among them) and no DEL; bytes from 0x80 up are left to the
// server, as HTTP allows.
bool isHeaderValue(QByteArrayView value);

} // namespace velmo
