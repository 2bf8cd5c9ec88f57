#pragma once

#include "StudioEdits.h"
#include "StudioPanelActions.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace velmo {

class StudioTimeControls;
class ValueSlider;

// What the Studio editor's zoom and highlight tabs have in common: the picker of the draft's
// items, "Add …" and "Remove", a hint while nothing is selected, and for the selected item a
// column of details with its times. Every change is one edit of the draft through `target`; the
// selection and picking belong to the page, reached through `actions`. It keeps the widgets it
// built and refreshes their values, so a slider being dragged stays under the pointer. A panel
// fills the details column with its own controls and shows the selected item's values.
class StudioItemPanel : public QWidget {
public:
    // Shows the draft as it is now, with `selected` the page's selection.
    void refresh(const std::optional<QUuid>& selected);

    QComboBox* picker() const { return m_picker; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* removeButton() const { return m_remove; }
    QLabel* hint() const { return m_hint; }
    QWidget* details() const { return m_details; }
    StudioTimeControls* times() const { return m_times; }
    QToolButton* positionToggle() const { return m_positionToggle; }

protected:
    struct Texts {
        // The picker's accessible name, and its first row, which selects nothing.
        QString picker;
        QString none;
        // The add button's title, and the hint shown while nothing is selected.
        QString add;
        QString hint;
        // What the preview picks for the selected item ("zoom", "highlight").
        QString picking;
    };

    StudioItemPanel(StudioDraftTarget& target, StudioPanelActions actions, Texts texts, QWidget* parent);

    // The picker's rows, one per item of `draft`.
    virtual std::vector<std::pair<QString, QUuid>> rows(const RecordingStudioProject& draft) const = 0;
    // Whether `draft` holds an item with that id.
    virtual bool holds(const RecordingStudioProject& draft, const std::optional<QUuid>& id) const = 0;
    // Shows the values of the selected item, which `draft` holds.
    virtual void showSelected(const RecordingStudioProject& draft) = 0;
    // Adds an item at `playhead`; its id, none when the draft takes none.
    virtual std::optional<QUuid> addAt(double playhead, const std::function<void(double)>& seek) = 0;
    virtual void removeSelected() = 0;
    virtual void setTimes(const StudioEdits::TimeRange& range) = 0;

    template <class Item>
    static std::vector<std::pair<QString, QUuid>> rowsOf(const std::vector<Item>& items,
                                                         QString (*text)(int, const Item&))
    {
        std::vector<std::pair<QString, QUuid>> rows;
        for (int i = 0; i < int(items.size()); ++i)
            rows.emplace_back(text(i, items[size_t(i)]), items[size_t(i)].id);
        return rows;
    }

    StudioDraftTarget& target() const { return m_target; }
    const std::optional<QUuid>& selected() const { return m_selected; }
    QVBoxLayout* detailsColumn() const { return m_detailsColumn; }

    // Adds the "Start" and "End" sliders to the details column.
    void addTimes();
    // A button of the details that pauses the player and starts picking for the selected item.
    QPushButton* pickingButton(const QString& title);
    // Adds sliders with these labels, in this order, to the details column behind a disclosure
    // titled `title`, collapsed at first.
    std::vector<ValueSlider*> addPositionSliders(const QString& title, const QStringList& labels);
    // Makes one edit of the draft, then shows the draft again, unless the edit rebuilt the page
    // and this panel with it. The page redraws from the changed draft too; shown values stay
    // right without it.
    void edit(const std::function<void()>& change);

private:
    void add();
    void remove();

    StudioDraftTarget& m_target;
    StudioPanelActions m_actions;
    Texts m_texts;
    std::optional<QUuid> m_selected;
    QComboBox* m_picker = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_details = nullptr;
    QVBoxLayout* m_detailsColumn = nullptr;
    StudioTimeControls* m_times = nullptr;
    QToolButton* m_positionToggle = nullptr;
};

} // namespace velmo
