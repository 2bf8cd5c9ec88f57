#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>

class QComboBox;
class QLabel;
class QScrollArea;

namespace velmo {

class ProductivitySettingsView;
class ScrollPositionMemory;
class SettingsSwitch;
class ViewContext;
struct SettingsServices;

// The swatch of the pinned task's custom background; a click opens the colour chooser.
class ColorWell : public QPushButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    QSize sizeHint() const override { return {44, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// The dashboard's Settings page: one scrolling column of the appearance choices, the switches,
// the productivity settings, the account and AI sections, starting at login and quitting.
// Every control writes the store (or asks the application) at once and shows what the store
// holds, so a change made elsewhere shows here too.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(ViewContext& views, SettingsServices& services, QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    QComboBox* appBackdropPicker() const { return m_appBackdrop; }
    QComboBox* taskBackdropPicker() const { return m_taskBackdrop; }
    ColorWell* colorWell() const { return m_colorWell; }
    SettingsSwitch* notchEyesSwitch() const { return m_notchEyes; }
    SettingsSwitch* elapsedSwitch() const { return m_elapsed; }
    SettingsSwitch* actionNamesSwitch() const { return m_actionNames; }
    SettingsSwitch* clipboardSwitch() const { return m_clipboard; }
    SettingsSwitch* shortcutsSwitch() const { return m_shortcuts; }
    QLabel* shortcutsDetail() const { return m_shortcutsDetail; }
    SettingsSwitch* loginSwitch() const { return m_login; }
    QLabel* loginDetail() const { return m_loginDetail; }
    QPushButton* loginItemsButton() const { return m_loginItems; }
    ProductivitySettingsView* productivity() const { return m_productivity; }

    // Writes the custom background's colour, as sRGB components; an invalid colour changes
    // nothing.
    void setCustomTaskColor(const QColor& color);
    // Opens the one colour chooser the application has, on the stored colour.
    void chooseColor();

private:
    void refresh();
    void refreshApplication();

    QPointer<ViewContext> m_views;
    SettingsServices& m_services;
    QScrollArea* m_scroll = nullptr;
    ScrollPositionMemory* m_memory = nullptr;
    QLabel* m_title = nullptr;
    QComboBox* m_appBackdrop = nullptr;
    QComboBox* m_taskBackdrop = nullptr;
    ColorWell* m_colorWell = nullptr;
    QWidget* m_colorRow = nullptr;
    SettingsSwitch* m_notchEyes = nullptr;
    SettingsSwitch* m_elapsed = nullptr;
    SettingsSwitch* m_actionNames = nullptr;
    SettingsSwitch* m_clipboard = nullptr;
    SettingsSwitch* m_shortcuts = nullptr;
    QLabel* m_shortcutsDetail = nullptr;
    SettingsSwitch* m_login = nullptr;
    QLabel* m_loginDetail = nullptr;
    QPushButton* m_loginItems = nullptr;
    ProductivitySettingsView* m_productivity = nullptr;
};

} // namespace velmo
