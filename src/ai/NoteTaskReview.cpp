#include "NoteTaskReview.h"

#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "store/AppStore.h"

namespace velmo {

NoteTaskReview::NoteTaskReview(AppStore& store, QObject* parent) : QObject(parent), m_store(&store)
{
    // A replaced workspace may no longer have the note: the review closes.
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            [this](const QString& name, QObject* sender) {
                if (name == notification::workspaceReplaced && sender && sender == m_store)
                    cancel();
            });
}

void NoteTaskReview::begin(const Note& note)
{
    m_source = note;
    Q_EMIT sourceChanged();
}

void NoteTaskReview::cancel()
{
    if (!m_source)
        return;
    m_source.reset();
    Q_EMIT sourceChanged();
}

} // namespace velmo
