#pragma once

#include <QMetaObject>
#include <QWidget>

#include <functional>

class QLabel;

namespace velmo {

class CaptureField;
class QuickCaptureModel;

// The floating quick-capture panel: one text field on a rounded backdrop, 520 wide and 76
// high, 112 while a message shows under the field. Return saves and closes, Escape closes.
// A frameless tool window kept above other windows and off the task bar.
class QuickCapturePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 520;
    static constexpr int panelHeight = 76;
    static constexpr int panelHeightWithMessage = 112;

    // `close` is the close action of the owner.
    QuickCapturePanel(QuickCaptureModel& model, std::function<void()> close);
    ~QuickCapturePanel() override;

    // The backdrop follows the store's app backdrop: black, or the window colour.
    void applyAppearance();
    void focusField();
    // Called while hidden, before showing again: gives the panel a fresh native window when
    // Qt still counts the old one as focused, which would keep the panel from activating.
    void renewStaleWindow();
    QString placeholder() const;
    QString fieldText() const;
    // The message under the field, empty when none shows.
    QString message() const;
    QWidget* field() const;

Q_SIGNALS:
    // The panel stopped being the active window.
    void deactivated();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void updateMode();
    void updateText();
    void updateMessage();
    void submit();

    QuickCaptureModel& m_model;
    std::function<void()> m_close;
    CaptureField* m_field = nullptr;
    QLabel* m_message = nullptr;
    bool m_black = true;
    QPoint m_dragOffset;
    bool m_updatingField = false;
    QMetaObject::Connection m_focusRequests;
};

} // namespace velmo
