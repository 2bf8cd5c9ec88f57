/*
 * Measures chip texts, through the given measurer if there is one, and collapses their white
 * space.
 */
#include "NotchTaskTextLayout.h"

#include <QGuiApplication>

namespace velmo {

NotchTaskTextLayout::NotchTaskTextLayout(Measurer measurer) : m_measure(std::move(measurer)) {}

double NotchTaskTextLayout::width(const QString& text) const
{
    if (m_measure)
        return m_measure(text);
    // The metrics are made at the first measurement and then kept, so a later change of the
    // application font does not reach them.
    if (!m_metrics)
        m_metrics.emplace(titleFont());
    return m_metrics->horizontalAdvance(text);
}

QString NotchTaskTextLayout::normalized(const QString& text)
{
    QString result;
    result.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            // Set only once a word has been written, which drops leading space; trailing space
            // stays pending and is never appended.
            pendingSpace = !result.isEmpty();
            continue;
        }
        if (pendingSpace) {
            result.append(QLatin1Char(' '));
            pendingSpace = false;
        }
        result.append(c);
    }
    return result;
}

QFont NotchTaskTextLayout::titleFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace velmo
