#pragma once

#include <QString>

#include <optional>

namespace velmo {

// What the user typed into a task's estimate field.
struct EstimateEntry {
    enum class Kind { empty, minutes, invalid };

    static inline const QString invalidMessage = QStringLiteral("Enter 1–10080 whole minutes, or leave empty.");
    static constexpr qint64 longest = 10'080;

    Kind kind = Kind::empty;
    qint64 minutes = 0;

    // Blank means no estimate; otherwise a base-10 whole number from 1 to 10080, with an
    // optional sign and ASCII digits only, surrounding white space ignored.
    static EstimateEntry parse(const QString& text);

    bool operator==(const EstimateEntry&) const = default;
};

} // namespace velmo
