/*
 * Each check scans its text once and accepts or refuses it whole, changing nothing; a token and a
 * name must not be empty, while a value may be.
 */
#include "HttpFieldValue.h"

namespace velmo {

namespace {

bool isAsciiLetterOrDigit(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

bool isBearerToken(QStringView token)
{
    qsizetype i = 0;
    while (i < token.size()) {
        const char16_t c = token[i].unicode();
        if (!isAsciiLetterOrDigit(c) && c != u'-' && c != u'.' && c != u'_' && c != u'~' && c != u'+' && c != u'/')
            break;
        ++i;
    }
    // Padding needs a token character before it: "==" stops here.
    if (i == 0)
        return false;
    while (i < token.size() && token[i] == u'=')
        ++i;
    // Text after the padding is refused: "ab=c" ends with i at 3 of 4.
    return i == token.size();
}

bool isHeaderName(QByteArrayView name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        if (!isAsciiLetterOrDigit(char16_t(uchar(c))) && !QByteArrayView("!#$%&'*+-.^_`|~").contains(c))
            return false;
    }
    return true;
}

bool isHeaderValue(QByteArrayView value)
{
    if (!value.isEmpty() && (isBlank(value.front()) || isBlank(value.back())))
        return false;
    for (const char c : value) {
        // As a signed char, a byte from 0x80 up would be negative and fail the test against 0x20.
        const auto byte = uchar(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7f)
            return false;
    }
    return true;
}

} // namespace velmo
