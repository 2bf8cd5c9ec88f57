#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <functional>
#include <optional>

namespace velmo {

// Measures and normalises the titles of the notch chips, so that the widths the controller
// reserves and the text the chips draw agree. The measurer can be replaced, so that layout
// rules can be checked with exact widths whatever fonts the machine has.
class NotchTaskTextLayout {
public:
    using Measurer = std::function<double(const QString&)>;

    // Measures in the chips' title font (which needs a GUI application by the first width()).
    NotchTaskTextLayout() = default;
    explicit NotchTaskTextLayout(Measurer measurer);

    // The width of `text` on one line.
    double width(const QString& text) const;

    // The words of `text` joined by single spaces: leading and trailing white space goes and
    // every run of white space, line breaks included, becomes one space.
    static QString normalized(const QString& text);

    // The title font of the chips: the system font, 12 pixels, medium weight.
    static QFont titleFont();

private:
    Measurer m_measure;
    mutable std::optional<QFontMetricsF> m_metrics;
};

} // namespace velmo
