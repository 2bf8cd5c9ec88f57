#pragma once

#include <QString>
#include <QWidget>

namespace velmo {

// A plain row of the task list, its number and title, until the full task row replaces it.
class TaskListRowPlaceholder : public QWidget {
    Q_OBJECT

public:
    TaskListRowPlaceholder(int number, const QString& title, QWidget* parent = nullptr);

    // The row's height for a title at a width.
    static double height(const QString& title, double width, bool showLabels);

    int number() const { return m_number; }
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_number;
    QString m_title;
};

} // namespace velmo
