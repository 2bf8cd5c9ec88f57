#pragma once

#include <QAbstractButton>
#include <QString>

namespace velmo {

// A button of the recording controls: a white symbol centred in a narrow slot, named for
// assistive technologies by its action.
class NotchSymbolButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int slotWidth = 24;
    static constexpr int symbolSize = 10;

    explicit NotchSymbolButton(QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    // The symbol and the text that is both the tooltip and the accessible name.
    void configure(const QString& symbol, const QString& help, const QString& name);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};

} // namespace velmo
