#pragma once

#include <QString>

namespace velmo {

// Whether `first`, a space and `second`, read as one text, contain `query` in any case. The
// joined text is never built: a clip or a note body can be a megabyte, searched at every
// keystroke. Only a query holding a space can span the join, so only then are the ends beside
// it looked at.
inline bool joinedTextContains(const QString& first, const QString& second, const QString& query)
{
    if (first.contains(query, Qt::CaseInsensitive) || second.contains(query, Qt::CaseInsensitive))
        return true;
    if (!query.contains(QLatin1Char(' ')))
        return false;
    const qsizetype reach = query.size() - 1;
    const QString seam = first.right(reach) + QLatin1Char(' ') + second.left(reach);
    return seam.contains(query, Qt::CaseInsensitive);
}

} // namespace velmo
