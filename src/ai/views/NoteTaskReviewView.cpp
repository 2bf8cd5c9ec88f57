#include "NoteTaskReviewView.h"

#include "ai/NoteTaskReview.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmo {

NoteTaskReviewView::NoteTaskReviewView(NoteTaskReview& review, std::function<void(int)> completion, QWidget* parent)
    : QWidget(parent)
    , m_review(&review)
    , m_completion(std::move(completion))
{
    setObjectName(QStringLiteral("noteTaskReview"));
    setAccessibleName(QStringLiteral("Suggested tasks"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addStretch(1);
    m_title = new QLabel(this);
    QFont heading = m_title->font();
    heading.setPixelSize(16);
    heading.setWeight(QFont::DemiBold);
    m_title->setFont(heading);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    m_message = new QLabel(QStringLiteral("Task suggestions are not available in this version of Velmo."), this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_message);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setAccessibleName(QStringLiteral("Close suggested tasks"));
    layout->addWidget(m_close, 0, Qt::AlignCenter);
    layout->addStretch(1);
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_review)
            m_review->cancel();
    });
    connect(&review, &NoteTaskReview::sourceChanged, this, &NoteTaskReviewView::sync);
    sync();
}

void NoteTaskReviewView::sync()
{
    if (!m_review || !m_review->source())
        return;
    m_title->setText(QStringLiteral("Tasks from “%1”").arg(m_review->source()->displayTitle()));
}

} // namespace velmo
