/*
 * Turns the text of an estimate field into an empty, valid or invalid entry, reading it by hand
 * one character at a time after trimming.
 */
#include "EstimateEntry.h"

namespace velmo {

EstimateEntry EstimateEntry::parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const EstimateEntry invalid{Kind::invalid, 0};
    qsizetype i = 0;
    bool negative = false;
    if (trimmed[0] == QLatin1Char('+') || trimmed[0] == QLatin1Char('-')) {
        negative = trimmed[0] == QLatin1Char('-');
        ++i;
    }
    if (i == trimmed.size())
        return invalid;
    qint64 value = 0;
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        // The range test admits ASCII digits only, so "1.5", "1 0" and a second sign are invalid.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return invalid;
        value = value * 10 + (c.unicode() - '0');
        // Anything this long is out of range; stopping here keeps the number from overflowing.
        if (value > longest)
            return invalid;
    }
    // "+30" gives 30 minutes, while "0", "-0" and "-5" are invalid.
    if (negative || value < 1)
        return invalid;
    return {Kind::minutes, value};
}

} // namespace velmo
