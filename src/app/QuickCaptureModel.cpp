/*
 * Holds what is being captured: text, note or task, pin wish and error. Text and mode are written
 * through to the workspace at each change, so a draft can be picked up again at construction; the
 * pin wish and the error live here alone. Saving turns the text into one note or several tasks,
 * then clears the draft.
 */
#include "QuickCaptureModel.h"

#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "store/AppStore.h"

#include <QRegularExpression>

namespace velmo {

const QString QuickCaptureModel::recoveryMessage =
    QStringLiteral("Your workspace needs recovery. Open Velmo Settings → Recovery before adding work.");
const QString QuickCaptureModel::slotsMessage =
    QStringLiteral("Both notch slots are pinned. Press Ctrl+T to add without pinning.");

QuickCaptureModel::QuickCaptureModel(AppStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_text(store.workspace().quickCaptureDraft)
    , m_note(store.workspace().quickCaptureNote)
{
    // Notifications are shared by all senders, so one about another store is ignored.
    m_workspaceReplacement = connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
                                     [this](const QString& name, QObject* sender) {
                                         if (name == notification::workspaceReplaced && sender == &m_store)
                                             workspaceReplaced();
                                     });
}

QuickCaptureModel::~QuickCaptureModel()
{
    disconnect(m_workspaceReplacement);
}

void QuickCaptureModel::setText(const QString& text)
{
    const bool changed = m_text != text;
    m_text = text;
    m_store.updateWorkspace([&](SavedWorkspace& w) { w.quickCaptureDraft = text; });
    setError(std::nullopt);
    if (changed)
        Q_EMIT textChanged();
}

void QuickCaptureModel::setNote(bool note)
{
    const bool changed = m_note != note;
    m_note = note;
    m_store.updateWorkspace([&](SavedWorkspace& w) { w.quickCaptureNote = note; });
    if (note)
        setPinTask(false);
    setError(std::nullopt);
    if (changed)
        Q_EMIT noteChanged();
}

void QuickCaptureModel::setPinTask(bool pinTask)
{
    if (m_pinTask == pinTask)
        return;
    m_pinTask = pinTask;
    Q_EMIT pinTaskChanged();
}

void QuickCaptureModel::setError(const std::optional<QString>& error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void QuickCaptureModel::prepareTask(bool pinned)
{
    setNote(false);
    setPinTask(pinned);
    setError(std::nullopt);
}

void QuickCaptureModel::prepareNote()
{
    setNote(true);
    setPinTask(false);
    setError(std::nullopt);
}

bool QuickCaptureModel::save()
{
    if (m_store.recoveryRequired()) {
        setError(recoveryMessage);
        return false;
    }
    // Each line break character splits on its own, so "Milk", CR LF, "Eggs" gives an empty piece
    // between the two, dropped below. Tasks use these lines; a note uses them just to rule out
    // blank text and keeps its text whole.
    static const QRegularExpression lineBreak(QStringLiteral("[\\x{000A}-\\x{000D}\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList lines;
    for (const QString& piece : m_text.split(lineBreak)) {
        const QString line = trimmedText(piece);
        if (!line.isEmpty())
            lines.append(line);
    }
    if (lines.isEmpty())
        return false;
    // Pinning needs a free notch slot unless the pins are not shown at all.
    if (!m_note && m_pinTask && m_store.settings().current().taskPinEnabled && m_store.tasks().pinned().size() >= 2) {
        setError(slotsMessage);
        return false;
    }
    if (m_note) {
        // A quick note leaves the Notes section on the note it showed.
        const std::optional<QUuid> selected = m_store.notes().selectedID();
        m_store.notes().create(QString(), m_text);
        m_store.notes().setSelectedID(selected);
    } else {
        // The old size is the index of the first new task, as tasks are appended: with 3 before,
        // it is list()[3]. Of several lines just that first one is pinned, and if nothing was
        // added, none is.
        const size_t before = m_store.tasks().list().size();
        m_store.tasks().add(lines);
        if (m_pinTask && m_store.tasks().list().size() > before) {
            const QUuid first = m_store.tasks().list()[before].id;
            if (!m_store.tasks().isPinned(first))
                m_store.tasks().togglePin(first);
        }
    }
    // Emptied before the store is saved, so the finished capture isn't written out as a draft.
    setText(QString());
    setPinTask(false);
    setError(std::nullopt);
    m_store.save();
    return true;
}

void QuickCaptureModel::workspaceReplaced()
{
    setText(QString());
    setNote(false);
    setPinTask(false);
    setError(std::nullopt);
}

} // namespace velmo

#include "moc_QuickCaptureModel.cpp"
