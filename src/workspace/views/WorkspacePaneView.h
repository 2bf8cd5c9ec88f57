#pragma once

#include <QWidget>

#include <functional>

namespace velmo {

// Hosts a pane that is hidden and shown instead of being torn down, so the pane keeps its
// state while another section or page is shown. Hiding takes the keyboard focus away from
// anything inside, so keystrokes never reach a hidden pane. Its colours are the dashboard's:
// the pane inherits the palette of the view it sits in.
class WorkspacePaneView : public QWidget {
    Q_OBJECT

public:
    // Takes ownership of `content`. With `preservesSizeWhenHidden` the content keeps its laid
    // out size while the pane is hidden, even when the pane is resized meanwhile.
    WorkspacePaneView(QWidget* content, bool visible, bool preservesSizeWhenHidden, QWidget* parent = nullptr);
    // The content is made by `makeContent` when the pane is first shown: a section nobody
    // opens costs nothing at launch.
    WorkspacePaneView(std::function<QWidget*()> makeContent, bool visible, bool preservesSizeWhenHidden,
                      QWidget* parent = nullptr);

    // Null until the content is made.
    QWidget* hosting() const { return m_hosting; }
    bool preservesSizeWhenHidden() const { return m_preservesSizeWhenHidden; }
    void setPaneVisible(bool visible);
    // Moves and sizes the pane and fits its content at once: a hidden widget hears of its
    // new size only when it is shown again.
    void setPaneGeometry(const QRect& frame);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHosting();
    void makeContent();

    QWidget* m_hosting = nullptr;
    bool m_preservesSizeWhenHidden;
    std::function<QWidget*()> m_makeContent;
};

} // namespace velmo
