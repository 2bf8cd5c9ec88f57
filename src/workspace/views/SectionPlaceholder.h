#pragma once

#include <QWidget>

namespace velmo {

// Stands in for a pane or page that is not built yet: its title, centred.
class SectionPlaceholder : public QWidget {
    Q_OBJECT

public:
    explicit SectionPlaceholder(const QString& title, QWidget* parent = nullptr);
};

} // namespace velmo
