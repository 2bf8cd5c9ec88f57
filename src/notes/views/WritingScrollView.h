#pragma once

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>

namespace velmo {

class WritingTextView;

// The frame a note field is hosted in. The text view inside scrolls its own text and wraps it at
// its width; this view sizes it to its content, keeps the scroll offset within what the text
// allows, and reports every layout pass (where a remembered position is retried).
class WritingScrollView : public QWidget {
    Q_OBJECT
public:
    explicit WritingScrollView(QWidget* parent = nullptr);
    ~WritingScrollView() override;

    std::function<void()> onLayout;

    void setDocumentView(WritingTextView* view);
    WritingTextView* documentView() const;

    // The size the text is shown in, and the visible part's offset into the text.
    QSizeF contentSize() const;
    QPointF scrollOffset() const;
    void scrollTo(const QPointF& offset);
    // The height of the laid-out text with its margins.
    double documentHeight() const;

    // Keeps the scroll offset within the text after its size changed.
    void sizeDocument();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WritingTextView* m_view = nullptr;
};

} // namespace velmo
