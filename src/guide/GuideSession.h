#pragma once

#include "VelmoGuideStep.h"

#include <QObject>
#include <QString>

#include <optional>

namespace velmo {

class AppStore;

// What one guide window goes through: the step shown, the text of the first task's field and
// whether a task was added. On a first run (the guide never finished on this workspace) every
// step change is written at once, so a guide closed midway, or a Velmo quit midway, opens
// again at that step; a finished guide is a tour that remembers nothing.
class GuideSession : public QObject {
    Q_OBJECT
public:
    // Starts at `initialStep` when given; otherwise at the remembered step on a first run,
    // else at the welcome step. The field starts with the workspace's task draft.
    explicit GuideSession(AppStore& store, std::optional<VelmoGuideStep> initialStep = std::nullopt,
                          QObject* parent = nullptr);

    VelmoGuideStep step() const { return m_step; }
    bool isFirstRun() const;
    // One step back (-1) or on (+1); a step outside the six is ignored.
    void move(int delta);

    QString taskText() const { return m_taskText; }
    // Keeps the field's text as the workspace's task draft, the same one the dashboard's
    // new-task field shows; taskTextChanged tells whoever shows that draft.
    void setTaskText(const QString& text);
    bool canAddTask() const;
    // Adds the field's text as a task at the end of the list, pins it beside the notch where
    // the store allows another pin, clears the field and the draft and saves at once.
    void addTask();
    bool addedTask() const { return m_addedTask; }

    // The title the ready step shows at the notch: the first pinned task's.
    QString readyPreviewTitle() const;

Q_SIGNALS:
    void stepChanged();
    void taskTextChanged(const QString& text);
    void addedTaskChanged();

private:
    AppStore& m_store;
    VelmoGuideStep m_step = VelmoGuideStep::welcome;
    QString m_taskText;
    bool m_addedTask = false;
};

} // namespace velmo
