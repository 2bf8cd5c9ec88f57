#pragma once

#include <QFrame>
#include <QPointer>

#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace velmo {

// A question asked where the user asked it: drawn inside the view that holds the control that
// asked (a card, a row, a panel), beside that control, rather than in a window of its own over
// the middle of the dashboard, where it covered another card and its place as screen readers
// read it could be far from where it was drawn (a window manager moves a new window after Qt
// reckoned its position). Being part of the panel's own window, its accessible extents are
// where it is drawn, and a click on it never leaves the panel.
//
// While it is open, clicks elsewhere in its window do nothing and Tab keeps to its buttons;
// Escape picks the cancelling button and Return the focused (else the default) one. Any button
// closes it; it is deleted once closed. It closes, as cancelled, when the view it stands in
// goes away or is hidden.
class InPlaceConfirmation : public QFrame {
    Q_OBJECT

public:
    enum class Role { destructive, cancel };

    // `asking` is the control that asked. The question stands within `host` when given, else
    // within the nearest view around `asking` that has room for it.
    InPlaceConfirmation(const QString& title, const QString& detail, QWidget* asking, QWidget* host = nullptr);
    ~InPlaceConfirmation() override;

    // `text` as it reads (an ampersand is shown as one).
    QPushButton* addButton(const QString& text, Role role);
    void setDefaultButton(QPushButton* button);
    QAbstractButton* clickedButton() const { return m_clicked; }
    QPushButton* defaultButton() const { return m_default; }
    QString text() const;
    QString informativeText() const;
    QWidget* asking() const { return m_asking; }

    // Places the question, shows it, scrolls it into the page's view and gives the focus to
    // its default button (the cancelling one unless chosen otherwise).
    void open();

    // Where the question stands for a host and the control that asked (both in the host's
    // coordinates) and its size: beside the control, below it when there is room, kept inside
    // the host with `margin` around it. A host smaller than the question keeps its top left.
    static QRect placement(QSize host, QRect asking, QSize size, int margin);

    // Whether a question stands open in `window`: it holds the window as a modal sheet would
    // (the dashboard opened by hover stays while the pointer is away answering it).
    static bool isAskingIn(const QWidget* window);

Q_SIGNALS:
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static QWidget* hostFor(QWidget* start, QSize size);
    QSize sizeWithin(int hostWidth) const;
    void place();
    void finish(QAbstractButton* button);

    QPointer<QWidget> m_asking;
    QPointer<QWidget> m_host;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    std::vector<std::pair<QPushButton*, Role>> m_roles;
    QPushButton* m_default = nullptr;
    QAbstractButton* m_clicked = nullptr;
    bool m_finished = false;
};

} // namespace velmo
