#pragma once

#include <QComboBox>
#include <QSignalBlocker>
#include <QString>
#include <QToolButton>
#include <QUuid>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace velmo::StudioPanelParts {

// The picker's rows: a first row meaning no selection, then one per element; rebuilt only when
// they changed, so an open list stays open while the draft is edited. Selects the row of
// `selected`, the first one when it names no row. Emits nothing.
inline void syncPicker(QComboBox* picker, const QString& none, const std::vector<std::pair<QString, QUuid>>& rows,
                       const std::optional<QUuid>& selected)
{
    const QSignalBlocker blocker(picker);
    bool same = picker->count() == int(rows.size()) + 1 && picker->itemText(0) == none;
    for (int i = 0; same && i < int(rows.size()); ++i)
        same = picker->itemText(i + 1) == rows[i].first && picker->itemData(i + 1).toUuid() == rows[i].second;
    if (!same) {
        picker->clear();
        picker->addItem(none, QVariant());
        for (const auto& [text, id] : rows)
            picker->addItem(text, id);
    }
    int index = 0;
    for (int i = 0; selected && i < int(rows.size()); ++i)
        if (rows[i].second == *selected) {
            index = i + 1;
            break;
        }
    picker->setCurrentIndex(index);
}

// The id of the picker's row at `index`; none for the first row.
inline std::optional<QUuid> pickedID(const QComboBox* picker, int index)
{
    const QVariant data = picker->itemData(index);
    if (index <= 0 || !data.isValid())
        return std::nullopt;
    return data.toUuid();
}

// A disclosure button: its title with an arrow, collapsed at first; it shows `content` while
// it is open. To a screen reader a toggle named by its title.
inline QToolButton* disclosure(const QString& title, QWidget* content, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setAccessibleName(title);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setArrowType(Qt::RightArrow);
    content->setVisible(false);
    QObject::connect(button, &QToolButton::toggled, content, [button, content](bool open) {
        button->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        content->setVisible(open);
    });
    return button;
}

} // namespace velmo::StudioPanelParts
