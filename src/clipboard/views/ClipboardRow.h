#pragma once

#include "store/Clip.h"
#include "ui/FocusableButton.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class QMenu;

namespace velmo {

class AppStore;
class SymbolView;
class VelmoAction;
class ClipCopier;
class ClipThumbnails;
class ViewContext;

// The main button of a clipboard row: the preview and one line of text; a click copies the
// clip back. It draws the dashboard's focus ring while the keyboard is on it.
class ClipCopyButton : public FocusableButton {
    Q_OBJECT

public:
    explicit ClipCopyButton(QWidget* parent = nullptr);

    // The symbol drawn before the text when there is no picture ("link", "photo", "doc"), or
    // none; a picture, once there is one, takes its place.
    void setPreview(const QString& symbol, const QImage& picture);
    void setTrailingPadding(int padding);
    QString previewSymbol() const { return m_symbol; }
    bool showsPicture() const { return !m_picture.isNull(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    QString m_symbol;
    QImage m_picture;
    int m_trailingPadding = 7;
};

// One clip of the clipboard page: a preview, one line of text and a tool tip with where and
// when it was copied; its pin, add-to-task and add-to-note actions show while the row is
// hovered or has the keyboard (always, with names, when action names are on). A click copies
// the clip back and returns the user to the application they came from. The row is kept
// while its clip stays in the list and takes the clip's changes in place.
class ClipboardRow : public QWidget {
    Q_OBJECT

public:
    ClipboardRow(const Clip& clip, AppStore& store, ViewContext& app, ClipCopier& copier, ClipThumbnails& thumbnails,
                 QWidget* parent = nullptr);
    ~ClipboardRow() override;

    static const QString addedToTasksMessage;
    static const QString addedToNotesMessage;

    void setClip(const Clip& clip);
    const Clip& clip() const { return m_clip; }

    // The pointer is over the row, the keyboard is on it, or action names are on.
    bool showsActions() const;
    bool addedTask() const { return m_addedTask; }
    bool addedNote() const { return m_addedNote; }
    // The image clip's picture is still being made.
    bool thumbnailPending() const { return m_thumbnailPending; }

    ClipCopyButton* copyButton() const { return m_copy; }
    VelmoAction* pinButton() const { return m_pin; }
    VelmoAction* taskButton() const { return m_task; }
    VelmoAction* noteButton() const { return m_note; }
    SymbolView* pinMark() const { return m_pinMark; }
    QWidget* actionBar() const { return m_bar; }
    // The controls in Tab order.
    QList<QWidget*> focusChain() const;
    // The context menu for the clip as it is now; the caller owns it.
    QMenu* makeContextMenu();

    // Writes the clip back to the clipboard: on success the panel closes and the application
    // the user came from gets the keyboard back; on failure the dashboard says so.
    void copy();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void layoutRow();
    void loadThumbnail();
    // Adds the clip as a task or a note, once: the button keeps a checkmark.
    void add(bool toTasks);

    AppStore& m_store;
    ViewContext& m_app;
    ClipCopier& m_copier;
    ClipThumbnails& m_thumbnails;
    // The clip without its image bytes: the picture comes from the cache, the copy from the store.
    Clip m_clip;
    bool m_hovered = false;
    bool m_addedTask = false;
    bool m_addedNote = false;

    ClipCopyButton* m_copy = nullptr;
    QWidget* m_bar = nullptr;
    VelmoAction* m_pin = nullptr;
    VelmoAction* m_task = nullptr;
    VelmoAction* m_note = nullptr;
    SymbolView* m_pinMark = nullptr;

    // The picture: none until made, or when the image's data is no image.
    QImage m_thumbnail;
    bool m_thumbnailPending = false;
};

} // namespace velmo
