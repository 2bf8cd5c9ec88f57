#pragma once

#include <QPalette>
#include <QWidget>

namespace velmo {

// A symbol drawn in a colour of the widget's palette; it follows palette changes (light and
// dark schemes) by itself.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(const QString& symbol, int symbolSize, QWidget* parent = nullptr);

    QString symbol() const;
    void setSymbol(const QString& symbol);
    // The palette role drawn (default QPalette::WindowText) and an opacity on top (default 1).
    void setColorRole(QPalette::ColorRole role);
    void setOpacity(qreal opacity);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_symbolSize;
    QPalette::ColorRole m_role = QPalette::WindowText;
    qreal m_opacity = 1.0;
};

} // namespace velmo
