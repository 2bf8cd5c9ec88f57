#pragma once

#include "SettingsSheet.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QScrollArea;

namespace velmo {

class AppStore;
class LazyRowList;

// The Recently Deleted sheet: the deleted tasks and notes, newest first, each with Restore,
// and the removal of all of them after a confirmation. It builds only the rows in view, so a
// bin of years opens at once.
class RecoveryView : public SettingsSheet {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 520;
    static constexpr int sheetHeight = 420;

    RecoveryView(AppStore& store, QWidget* parent);

    LazyRowList* list() const { return m_list; }
    QLabel* emptyText() const { return m_empty; }
    QPushButton* removeAllButton() const { return m_removeAll; }
    // Asks first; "Remove permanently" empties the list and saves at once.
    void confirmRemoveAll();

private:
    void refresh();
    int rowHeight(size_t index) const;
    QWidget* makeRow(size_t index);

    QPointer<AppStore> m_store;
    LazyRowList* m_list = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_removeAll = nullptr;
};

} // namespace velmo
