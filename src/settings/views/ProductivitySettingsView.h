#pragma once

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace velmo {

class SettingsSwitch;
class ViewContext;
class WorkspaceDataSection;
struct SettingsServices;

// The productivity settings of the Settings page: how the dashboard closes and how large it
// opens, what happens when a task ends or the user is idle, how long copies live and which
// applications are never recorded, the Recovery section and a keyboard reference.
class ProductivitySettingsView : public QWidget {
    Q_OBJECT
public:
    ProductivitySettingsView(ViewContext& views, SettingsServices& services, QWidget* parent = nullptr);

    QComboBox* hoverDelayPicker() const { return m_hoverDelay; }
    SettingsSwitch* keepOpenSwitch() const { return m_keepOpen; }
    SettingsSwitch* startNextSwitch() const { return m_startNext; }
    SettingsSwitch* pauseWhenIdleSwitch() const { return m_pauseWhenIdle; }
    QSpinBox* idleStepper() const { return m_idleMinutes; }
    QLabel* idleLabel() const { return m_idleLabel; }
    QComboBox* expiryPicker() const { return m_expiry; }
    QLineEdit* exclusionField() const { return m_exclusionField; }
    QPushButton* excludeButton() const { return m_exclude; }
    WorkspaceDataSection* dataSection() const { return m_data; }

    // Adds the field's identifier to the exclusions: trimmed, lower-cased, once.
    void addExclusion();
    // Lets the user pick an application's desktop entry and excludes its identifier.
    void chooseExcludedApp();
    void removeExclusion(const QString& identifier);
    void resetWindowSize();

private:
    void refresh();
    void refreshExclusions();

    QPointer<ViewContext> m_views;
    SettingsServices& m_services;
    QComboBox* m_hoverDelay = nullptr;
    SettingsSwitch* m_keepOpen = nullptr;
    SettingsSwitch* m_startNext = nullptr;
    SettingsSwitch* m_pauseWhenIdle = nullptr;
    QWidget* m_idleRow = nullptr;
    QLabel* m_idleLabel = nullptr;
    QSpinBox* m_idleMinutes = nullptr;
    QComboBox* m_expiry = nullptr;
    QWidget* m_exclusions = nullptr;
    QVBoxLayout* m_exclusionRows = nullptr;
    QStringList m_listedExclusions;
    QLineEdit* m_exclusionField = nullptr;
    QPushButton* m_exclude = nullptr;
    WorkspaceDataSection* m_data = nullptr;
};

} // namespace velmo
