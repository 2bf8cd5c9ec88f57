#pragma once

#include "guide/VelmoGuideStep.h"
#include "ui/PageViews.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace velmo {

class AppInfo;
struct GuideElement;
class GuideSession;
class ViewContext;

// The quick start guide: a header with the step counter, the current step's content in a
// scrolling area, and a bottom bar that moves between the six steps and finishes the guide.
class VelmoOnboardingView : public QWidget {
    Q_OBJECT
public:
    // What the connections step offers of the cloud account.
    struct Connections {
        // Signs in through the browser (the guide window closes meanwhile).
        std::function<void()> signIn = {};
        // The cloud account section, where one exists; otherwise the step offers a sign-in button.
        PageViews::Maker cloudAccount = {};
        // The build's information, for the calendar tip; none for the installed one.
        const AppInfo* appInfo = nullptr;
    };

    VelmoOnboardingView(ViewContext& views, Connections connections, std::optional<VelmoGuideStep> initialStep,
                        QWidget* parent = nullptr);
    ~VelmoOnboardingView() override;

    GuideSession& session() const { return *m_session; }
    QWidget* stepContent() const { return m_content; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QPushButton* leadingButton() const { return m_leading; }
    QPushButton* primaryButton() const { return m_primary; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showStep();
    QWidget* makeElement(const GuideElement& element, QWidget* parent);
    QWidget* makeTaskForm(QWidget* parent);
    QWidget* makeCloudAccount(QWidget* parent);
    QCheckBox* makeToggle(const QString& label, QWidget* parent);
    void syncToggles();
    bool loginToggleValue() const;
    void loginToggled(bool on);
    void leadingClicked();
    void primaryClicked();

    QPointer<ViewContext> m_views;
    Connections m_connections;
    GuideSession* m_session = nullptr;
    QLabel* m_counter = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QPushButton* m_leading = nullptr;
    QPushButton* m_primary = nullptr;
    // The current step's controls; null on steps without them.
    QPointer<QLineEdit> m_taskField;
    QPointer<QPushButton> m_addButton;
    QPointer<QLabel> m_addedText;
    QPointer<QCheckBox> m_shortcutsToggle;
    QPointer<QCheckBox> m_clipboardToggle;
    QPointer<QCheckBox> m_loginToggle;
};

} // namespace velmo
