#pragma once

#include "ui/AppPage.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace velmo {

class ViewContext;
class AppStore;

// The header of the panel docked under the camera notch: the section tabs, half on each side
// of the camera housing, and behind them one invisible button for the notch click.
class DashboardNotchHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr double compactBelow = 280;

    // The width beside the cut-out on each side; 0 when the header is no wider than it.
    static double sideWidth(double width, double cutoutWidth);
    static bool isCompact(double sideWidth) { return sideWidth < compactBelow; }

    DashboardNotchHeader(AppStore& store, ViewContext& app, QWidget* parent = nullptr);

    bool compact() const { return m_compact; }
    QAbstractButton* notchButton() const { return m_notchButton; }
    // The tab of a registered section; null for another.
    QAbstractButton* tab(WorkspaceSection section) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void select(WorkspaceSection section);

    QPointer<ViewContext> m_app;
    QAbstractButton* m_notchButton = nullptr;
    // One a section, in the sections' order.
    std::vector<QAbstractButton*> m_tabs;
    bool m_compact = true;
};

} // namespace velmo
