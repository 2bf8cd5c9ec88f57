#pragma once

#include "ui/AppPage.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <array>

namespace velmo {

class ViewContext;
class AppStore;

// The header of the panel docked under the camera notch: two section tabs on each side of
// the camera housing and, behind them, one invisible button for the notch click.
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
    // Tasks, notes, calendar and recordings.
    QAbstractButton* tab(WorkspaceSection section) const { return m_tabs[size_t(section)]; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void select(WorkspaceSection section);

    QPointer<ViewContext> m_app;
    QAbstractButton* m_notchButton = nullptr;
    std::array<QAbstractButton*, 4> m_tabs{};
    bool m_compact = true;
};

} // namespace velmo
