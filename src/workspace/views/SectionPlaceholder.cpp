/*
 * Builds the placeholder as one centred label in the palette's placeholder text colour, and reuses
 * the title as the widget's object name.
 */
#include "SectionPlaceholder.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velmo {

SectionPlaceholder::SectionPlaceholder(const QString& title, QWidget* parent) : QWidget(parent)
{
    setObjectName(title);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(title, this);
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label);
}

} // namespace velmo

#include "moc_SectionPlaceholder.cpp"
