#pragma once

#include "FakeViewContext.h"
#include "UserInput.h"

#include "store/AppStore.h"
#include "workspace/views/TaskDragView.h"
#include "workspace/views/TaskRow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace velmo::test {

// The views' context on virtual time with tasks named by letters, and a window holding the task
// list: a 300-pixel-high scroll area of task rows, as the task list pane lays them out.
class WorkspaceFixture : public ViewContextFixture, public UserInput {
protected:
    std::unique_ptr<QWidget> window;
    QScrollArea* scroll = nullptr;
    std::vector<TaskDropRow*> rows;

    void withTasks(const QStringList& titles)
    {
        // Each case of a table starts on an empty data folder.
        rows.clear();
        window.reset();
        shell.reset();
        store.reset();
        QDir(dataDir()).removeRecursively();
        makeStore();
        if (!titles.isEmpty())
            store->tasks().add(titles);
        store->save();
        makeViews();
    }

    void withLetters(const QString& letters)
    {
        QStringList titles;
        for (QChar c : letters)
            titles.append(QString(c));
        withTasks(titles);
    }

    // Shows every task of the store in the list window.
    void showList(int listHeight = 300)
    {
        rows.clear();
        window = std::make_unique<QWidget>();
        window->resize(500, listHeight + 40);
        scroll = new QScrollArea(window.get());
        scroll->setGeometry(0, 20, 500, listHeight);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        int number = 1;
        for (const FocusTask& task : store->tasks().list()) {
            auto* row = new TaskDropRow(task, number++, *store, shell->views, content);
            layout->addWidget(row);
            rows.push_back(row);
        }
        layout->addStretch();
        scroll->setWidget(content);
        window->show();
        QApplication::processEvents();
    }

    TaskDragSourceView& handle(int row) { return *rows[size_t(row)]->row()->numberHandle(); }

    void TearDown() override
    {
        rows.clear();
        window.reset();
        ViewContextFixture::TearDown();
    }
};

} // namespace velmo::test
