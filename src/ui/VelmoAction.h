#pragma once

#include "FocusableButton.h"

#include <QString>

#include <functional>
#include <optional>

namespace velmo {

// The dashboard's small icon-or-label button. Its tooltip and accessible name are always the
// full label, also while a shorter display label is shown.
class VelmoAction : public FocusableButton {
    Q_OBJECT

public:
    VelmoAction(const QString& symbol, const QString& label, bool showLabel, std::optional<QString> displayLabel,
                bool selected, std::function<void()> action, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    // A button that stays while what it stands for changes (pin and unpin, a checkmark once
    // used) takes the new symbol, label or look in place, keeping the keyboard focus.
    void setSymbol(const QString& symbol);
    void setLabel(const QString& label);
    void setShowsLabel(bool showLabel);
    QString label() const { return m_label; }
    bool showsLabel() const { return m_showLabel; }
    bool isSelected() const { return m_selected; }
    // The text the button shows: the display label or the label; empty while it shows the
    // symbol instead.
    QString shownText() const;
    // The colour of the text or symbol: the scheme's primary colour, a little faded.
    QColor foreground() const;

    // The size of a symbol drawn in place of the label.
    static constexpr int symbolSize = 16;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont shownFont() const;

    QString m_symbol;
    QString m_label;
    bool m_showLabel;
    std::optional<QString> m_displayLabel;
    bool m_selected;
};

} // namespace velmo
