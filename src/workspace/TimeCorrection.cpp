/*
 * Converts between stored seconds and the minutes text of the field, in both directions by a
 * factor of 60.
 */
#include "TimeCorrection.h"

#include "store/Note.h"

#include <QLocale>

#include <cmath>

namespace velmo::TimeCorrection {

QString minutesText(double seconds)
{
    return QString::asprintf("%.2f", seconds / 60);
}

std::optional<double> parseSeconds(const QString& text)
{
    QString number = trimmedText(text);
    // Each comma becomes a point, so "1,5" gives 90 s, while "1,500.5" ends up with two points and
    // is rejected.
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    if (number.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double minutes = QLocale::c().toDouble(number, &ok);
    if (!ok || !std::isfinite(minutes) || minutes < 0 || minutes > maximumMinutes)
        return std::nullopt;
    // "-0" is a valid zero; store it as a plain 0.
    return minutes * 60 + 0.0;
}

} // namespace velmo::TimeCorrection
