#pragma once

#include "store/Clip.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velmo {

class AppStore;
class ClipCopier;
class ClipThumbnails;
class ClipboardRow;
class LazyRowList;
class ScrollPositionMemory;
class VelmoAction;
class ViewContext;

// The Clipboard page: a search over the history, the pinned clips and then the recent ones,
// what to say when there is nothing to show, and a footer that clears the recent history with
// an undo. The search is kept in the saved workspace, so it outlives the panel and a relaunch
// (Ctrl+1…9 copy from the same list). Only the rows near the view are built; they are kept by
// clip id and follow the store in place.
class ClipboardView : public QWidget {
    Q_OBJECT

public:
    ClipboardView(AppStore& store, ViewContext& app, ClipCopier& copier, QWidget* parent = nullptr);
    ~ClipboardView() override;

    static const QString nothingCopiedText;
    static const QString nextCopyText;
    static const QString pausedText;
    static const QString noMatchesText;
    // The global shortcut that opens this page, shown in its footer.
    static const QString shortcutHint;

    QString search() const { return m_search; }
    void setSearch(const QString& text);
    // Removes every unpinned clip, also those the search hides, and keeps them for Undo.
    void clearRecent();
    void undoClear();
    const std::vector<Clip>& removed() const { return m_removed; }
    // The search field takes the keyboard, as when the page opens.
    void focusSearch();

    QLineEdit* searchField() const { return m_searchField; }
    VelmoAction* clearSearchButton() const { return m_clearSearch; }
    VelmoAction* clearButton() const { return m_clear; }
    QLabel* clearedLabel() const { return m_cleared; }
    QPushButton* undoButton() const { return m_undo; }
    QLabel* emptyTitle() const { return m_emptyTitle; }
    QLabel* emptyDetail() const { return m_emptyDetail; }
    QLabel* pinnedHeader() const { return m_pinnedHeader; }
    QLabel* recentHeader() const { return m_recentHeader; }
    QScrollArea* scrollArea() const { return m_scroll; }
    ScrollPositionMemory* scrollMemory() const { return m_memory; }
    LazyRowList* list() const { return m_list; }
    // The rows built, top to bottom: those in view and a margin around them.
    const std::vector<ClipboardRow*>& rows() const { return m_rows; }
    // The row of a clip, built when it is not (the list scrolls to it); none for a clip not listed.
    ClipboardRow* rowFor(const QUuid& id);

private:
    // Brings the list in line with the store and the search: a clip that stays keeps its row
    // (and a menu or tool tip open on it); only rows of clips that came or went are made or
    // dropped.
    void syncRows();
    void syncFooter();
    void orderTabs();
    // The height of every clip's row with the current settings.
    int rowHeight();

    AppStore& m_store;
    QPointer<AppStore> m_storeGuard;
    QPointer<ViewContext> m_app;
    ClipCopier& m_copier;
    QString m_search;
    std::vector<Clip> m_removed;

    QLineEdit* m_searchField = nullptr;
    VelmoAction* m_clearSearch = nullptr;
    QScrollArea* m_scroll = nullptr;
    LazyRowList* m_list = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyDetail = nullptr;
    QLabel* m_pinnedHeader = nullptr;
    QLabel* m_recentHeader = nullptr;
    VelmoAction* m_clear = nullptr;
    QLabel* m_cleared = nullptr;
    QPushButton* m_undo = nullptr;
    QLabel* m_hint = nullptr;
    ScrollPositionMemory* m_memory = nullptr;
    ClipThumbnails* m_thumbnails = nullptr;
    // What the list shows, entry by entry: the clips listed, and where the headers sit.
    std::vector<Clip> m_listed;
    std::vector<std::optional<size_t>> m_entryClips; // none for a header
    std::vector<ClipboardRow*> m_rows;
    std::optional<std::pair<bool, int>> m_rowHeight; // for the action names' setting
};

} // namespace velmo
