#pragma once

#include "RecordingLocalModels.h"

#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QToolButton;

namespace velmo {

class FittingRowLayout;
class LazyRowList;
class RecordingButton;
class RecordingController;

// A title shown on at most `lines` lines, the last one cut with an ellipsis; screen readers get
// the whole title. Its preferred width is the title's, up to `preferredWidth`, so a long title
// wraps beside the row's buttons rather than pushing them under it.
class CappedTitle : public QLabel {
public:
    CappedTitle(int lines, int preferredWidth, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    const QString& title() const { return m_title; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The lines of the title at `width`, the last kept one cut to fit when more follow.
    QStringList linesAt(int width) const;
    void showAt(int width);

    int m_lines;
    int m_preferredWidth;
    QString m_title;
};

// What the local rows and the review ask of the page.
struct RecordingLocalActions {
    // The page's question before a recovery copy goes to the Trash, asked beside `asking`.
    std::function<void(const VelmoRecording&, QWidget* asking)> askDiscard;
};

// One take of "Needs attention": its title and its clock with its state, and the actions that
// move it on, beside them or, when they do not fit, under them.
class RecordingLocalRow : public QFrame {
public:
    struct View {
        VelmoRecording entry;
        QString statusLine;
        RecordingLocalModel::Primary primary{};
        bool preview = false;
        bool editStudio = false;
        bool actionsEnabled = true;
        bool operator==(const View&) const = default;
    };

    struct Actions {
        std::function<void(const QUuid&)> primary;
        std::function<void(const QUuid&)> preview;
        std::function<void(const QUuid&)> editStudio;
        std::function<void(const QUuid&)> showFiles;
        std::function<void(const QUuid&, QWidget* asking)> discard;
    };

    explicit RecordingLocalRow(Actions actions, QWidget* parent = nullptr);
    void setView(const View& view);
    const QUuid& id() const { return m_id; }
    bool isColumn() const;
    // The controls in the order Tab reaches them.
    std::vector<QWidget*> controls() const;
    QMenu* optionsMenu() const { return m_menu; }
    QFont titleFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Actions m_actions;
    QUuid m_id;
    FittingRowLayout* m_layout = nullptr;
    CappedTitle* m_title = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_actionStack = nullptr;
    RecordingButton* m_primary = nullptr;
    RecordingButton* m_preview = nullptr;
    RecordingButton* m_editStudio = nullptr;
    QToolButton* m_options = nullptr;
    QMenu* m_menu = nullptr;
};

// "Needs attention": the takes still on this computer, one row each, built only for the rows
// near the page's viewport. It redraws from the controller's published state alone.
class RecordingLocalLibrary : public QWidget {
    Q_OBJECT
public:
    RecordingLocalLibrary(RecordingController& controller, RecordingLocalActions actions, QWidget* parent = nullptr);
    ~RecordingLocalLibrary() override;
    void refresh();
    LazyRowList* list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    RecordingLocalModel::State state() const;
    std::optional<VelmoRecording> entry(const QUuid& id) const;
    // The library's entry of row `index`, found again by its id when the library changed
    // since the last refresh; none when the take is gone.
    const VelmoRecording* entryOfRow(size_t index) const;
    void measure();
    void orderTabs();
    // The row of entry `index` as built: with "Edit Studio" when the take's files hold a project.
    RecordingLocalRow::View resolved(size_t index) const;
    RecordingLocalRow::View viewOf(const VelmoRecording& entry) const;
    // The height of rows of `shape` (times two, plus one for a title on two lines) at `width`,
    // measured once on a row like `sample`.
    int shapeHeight(int shape, size_t sample, int width) const;
    // Where the row of a take's id stands now, having stood at `before`.
    std::optional<size_t> locate(const QUuid& id, size_t before) const;
    void checkBuiltHeights();

    RecordingController& m_controller;
    RecordingLocalActions m_actions;
    LazyRowList* m_list = nullptr;
    QLabel* m_explanation = nullptr;
    // The rows refer to the library's entries, never copies of them (a library of years holds
    // hundreds of thousands): each row's place in the library's list and the take's id, which
    // finds it again when the list moved under it before the next refresh.
    std::vector<size_t> m_rows;
    std::vector<QUuid> m_ids;
    // Each row's shape (low ten bits) and its title's length (above them), so that the list is
    // measured at a new width by a pass over plain numbers.
    std::vector<quint32> m_shapes;
    RecordingLocalModel::State m_state;
    RecordingLocalRow* m_measurer = nullptr;
    int m_measuredWidth = -1;
    // Asked of the files for the rows built, until the next refresh.
    mutable QHash<QUuid, bool> m_studioProjects;
    // The heights of the rows' shapes at one width, by shape; -1 when not measured yet.
    mutable std::vector<int> m_shapeHeights;
    mutable int m_shapesWidth = -1;
    mutable double m_titleCharacter = 7;
    bool m_remeasureSoon = false;
    bool m_refreshSoon = false;
};

} // namespace velmo
