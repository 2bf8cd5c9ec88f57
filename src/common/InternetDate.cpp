#include "InternetDate.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace velmo {

std::optional<Date> readInternetDate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(\A[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]{1,9})?(Z|[+-][0-9]{2}:[0-9]{2})\z)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // The form is settled; the ranges of the fields (a 31 February, a 25th hour) are checked by
    // the general reader.
    return Date::parseIso8601(text);
}

QString internetDateText(Date date)
{
    const qint64 seconds = qint64(std::floor(date.secondsSince1970()));
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

} // namespace velmo
