#include "RecordingStudioSession.h"

#include "RecordingError.h"
#include "RecordingLibrary.h"

#include "common/AsyncOutcome.h"
#include "common/Json.h"
#include "common/Sha256.h"
#include "common/UuidText.h"
#include "media/MediaError.h"
#include "media/MediaJob.h"
#include "media/MovieFileInput.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <cmath>

namespace velmo {

namespace {

using StudioActivity = RecordingActivity::Kind;

const QString bottomRight = QStringLiteral("bottom-right");
// A draft file larger than this is never read.
constexpr qint64 draftMaxBytes = 5242880;

QString describe(const std::exception& failure)
{
    if (const auto* sentence = dynamic_cast<const RecordingError*>(&failure))
        return sentence->errorDescription();
    if (dynamic_cast<const MediaError*>(&failure))
        return unreadableMovieSentence();
    return sentenceOf(failure);
}

// Refuses a project whose Studio folder, or a source it names there, is no file of the
// take's own (a link, a FIFO, a device): the editor's preview and a save would open them, and
// neither may read through a link nor wait on a FIFO. A source that is not there is the
// preview's to report.
void requireOwnSources(FileSystem& files, const StudioDraft& project)
{
    // Without a trailing separator, which would have the look go through a link.
    const QString folder = QDir::cleanPath(project.directory());
    if (files.entryAt(folder).kind != FileSystem::Kind::folder)
        throw UnsafeFileError(folder);
    const Json text = json::parse(project.projectText());
    for (const char* key : {"sourceFilename", "cameraFilename"}) {
        const Json* name = text.is_object() ? json::find(text, key) : nullptr;
        if (!name || !name->is_string())
            continue;
        const QString path = QDir(folder).filePath(QString::fromStdString(name->get<std::string>()));
        const FileSystem::Kind kind = files.entryAt(path).kind;
        if (kind != FileSystem::Kind::file && kind != FileSystem::Kind::missing)
            throw UnsafeFileError(path);
    }
}

// Where the files of a take one of whose files was refused are: the folder holding the
// refused one when it is known, else the take's Studio folder.
QString folderOfRefused(const std::exception& failure, const QString& studioFolder)
{
    QString path;
    if (const auto* found = dynamic_cast<const UnsafeFileError*>(&failure))
        path = found->path();
    else if (const auto* movie = dynamic_cast<const UnsafeMovieFile*>(&failure))
        path = movie->path();
    return QDir::cleanPath(path.isEmpty() ? studioFolder : QFileInfo(path).path());
}

} // namespace

QString RecordingStudioSession::draftMessage()
{
    return QStringLiteral(
        "Couldn’t save the Studio draft. Keep this window open and free disk space before trying again.");
}

RecordingStudioSession::RecordingStudioSession(RecordingLibrary& library, RecordingActivity& activity,
                                               Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_activity(activity)
    , m_scheduler(scheduler)
{}

void RecordingStudioSession::attach(Host& host, FileSystem& files, std::shared_ptr<RecordingStudioProjects> projects)
{
    m_host = &host;
    m_files = &files;
    m_projects = std::move(projects);
}

QString RecordingStudioSession::digest(const QByteArray& bytes)
{
    return sha256Hex(bytes);
}

QString RecordingStudioSession::draftPath(const VelmoRecording& entry) const
{
    return RecordingLibrary::studioDirectory(m_library.pathOf(entry.filename)) + QStringLiteral("/draft.json");
}

void RecordingStudioSession::setError(std::optional<QString> text)
{
    m_error = std::move(text);
    m_changes.request();
}

void RecordingStudioSession::setProgress(double fraction)
{
    m_progress = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    m_changes.request();
}

void RecordingStudioSession::clear()
{
    m_saved.reset();
    m_savedDigest.reset();
    setDraft(std::nullopt, nullptr);
}

void RecordingStudioSession::edit(const QUuid& id)
{
    if (!m_host || !m_projects || rendering() || !m_host->mayEdit() || !m_host->isPending(id))
        return;
    if (m_library.studioRecoveryBlockedIDs.contains(id)) {
        m_host->setError(RecordingStudioText::blocked());
        return;
    }
    const VelmoRecording* found = m_library.find(id);
    if (!found)
        return;
    const VelmoRecording entry = *found;
    const QString capture = m_library.pathOf(entry.filename);
    std::shared_ptr<const StudioDraft> saved;
    std::shared_ptr<const StudioDraft> draft;
    QString baseline;
    try {
        saved = m_projects->load(capture);
        requireOwnSources(*m_files, *saved);
        m_host->showReview(id);
        baseline =
            digest(m_files->readFile(RecordingLibrary::studioDirectory(capture) + QStringLiteral("/project.json")));
        draft = restoreDraft(entry, saved, baseline);
    } catch (const std::exception& failure) {
        // A file that is not the take's own sets the take aside, named with its folder.
        m_host->setError(RecordingStudioText::openPrefix()
                         + (RecordingLibrary::isUnsafeFileFailure(failure)
                                ? m_library.setAsideUnsafeFiles(
                                      id, folderOfRefused(failure, RecordingLibrary::studioDirectory(capture)))
                                : describe(failure)));
        return;
    }
    m_saved = std::move(saved);
    m_savedDigest = baseline;
    setDraft(id, draft);
    // The recorded bubble's corner, as a save renders it.
    setDraft(id, draft->withCameraCorner(bottomRight));
    m_error.reset();
    m_changes.request();
}

std::shared_ptr<const StudioDraft> RecordingStudioSession::restoreDraft(const VelmoRecording& entry,
                                                                        std::shared_ptr<const StudioDraft> saved,
                                                                        const QString& baseline)
{
    const QString path = draftPath(entry);
    if (!m_files->exists(path))
        return m_projects->applyDraft(*saved, std::nullopt, entry, baseline);
    QByteArray bytes;
    try {
        if (m_files->regularFileSize(path) > draftMaxBytes)
            throw RecordingError(RecordingStudioText::draftTooLarge());
        bytes = m_files->readFile(path, draftMaxBytes);
    } catch (const FileTooLargeError&) {
        throw RecordingError(RecordingStudioText::draftTooLarge());
    }
    return m_projects->applyDraft(*saved, bytes, entry, baseline);
}

void RecordingStudioSession::closeEditor()
{
    if (rendering() || !flushDraft())
        return;
    const std::optional<QUuid> id = m_editingID;
    clear();
    m_error.reset();
    if (id && m_host)
        m_host->showReview(*id);
}

void RecordingStudioSession::discard()
{
    if (rendering() || !m_editingID || !m_library.find(*m_editingID))
        return;
    const VelmoRecording entry = *m_library.find(*m_editingID);
    const QString path = draftPath(entry);
    if (m_files && m_files->exists(path)) {
        try {
            m_files->remove(path);
        } catch (const std::exception&) {
            setError(RecordingStudioText::discardFailed());
            return;
        }
    }
    // No pending write brings the file back: clearing the draft supersedes it.
    clear();
    if (m_host)
        m_host->showReview(entry.id);
}

void RecordingStudioSession::cancelRender()
{
    if (!rendering() || m_renderCancelled)
        return;
    // A render that finishes all the same is not committed.
    m_renderCancelled = true;
    if (m_host)
        m_host->cancelRender();
}

bool RecordingStudioSession::hasProject(const VelmoRecording& entry) const
{
    if (!m_projects || entry.cloudPublicationConfirmed.value_or(false))
        return false;
    return m_projects->hasProject(m_library.pathOf(entry.filename), entry);
}

void RecordingStudioSession::save()
{
    if (!m_host || rendering() || !m_host->mayEdit() || !m_editingID || !m_draft || !m_host->isPending(*m_editingID))
        return;
    const QUuid id = *m_editingID;
    const VelmoRecording* entry = m_library.find(id);
    if (!entry)
        return;
    std::shared_ptr<const StudioDraft> project = m_draft->withCameraCorner(bottomRight);
    if (QDir::cleanPath(project->directory())
        != QDir::cleanPath(RecordingLibrary::studioDirectory(m_library.pathOf(entry->filename)))) {
        setError(RecordingStudioText::locationChanged());
        return;
    }
    setRendering(true);
    m_renderCancelled = false;
    setProgress(0);
    setError(std::nullopt);
    m_host->pausePlayer();
    startDetached(runSave(id, std::move(project), m_generation));
}

QCoro::Task<> RecordingStudioSession::runSave(QUuid id, std::shared_ptr<const StudioDraft> project, quint64 generation)
{
    QPointer<RecordingStudioSession> self(this);
    Host* const host = m_host;
    const QString staging = m_library.pathOf(QLatin1Char('.') + uuidText(id) + QStringLiteral(".studio-render-")
                                             + uuidText(QUuid::createUuid()) + QStringLiteral(".mp4"));
    std::optional<QString> failure;
    bool succeeded = false;
    try {
        project->validate();
        // Reports may come from any thread; each is taken on the main thread, where only the
        // save's own generation may still show it.
        auto progress = [self, generation](double fraction) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, fraction] {
                    if (self && self->m_generation == generation)
                        self->setProgress(fraction);
                },
                Qt::QueuedConnection);
        };
        co_await host->render(project, staging, std::move(progress));
        if (!self) {
            QFile::remove(staging);
            co_return;
        }
        if (m_generation != generation || m_renderCancelled || !host->isPending(id) || host->terminating())
            throw MediaJob::Cancelled();
        qint64 size = 0;
        try {
            size = m_files->regularFileSize(staging);
        } catch (const std::exception&) {}
        if (size < 1)
            throw RecordingError(RecordingStudioText::noVideo());
        m_library.commitStudioRender(id, staging, project->duration(), [&project] { project->save(); });
        succeeded = true;
    } catch (const MediaJob::Cancelled&) {
        failure = RecordingStudioText::cancelled();
    } catch (const std::exception& thrown) {
        if (self) {
            const bool blocked = m_library.studioRecoveryBlockedIDs.contains(id);
            // A source or project that is not the take's own (put in place while the editor
            // was open) sets the take aside, named with its folder; nothing was committed.
            const QString why = !blocked && RecordingLibrary::isUnsafeFileFailure(thrown)
                                    ? m_library.setAsideUnsafeFiles(id, folderOfRefused(thrown, project->directory()))
                                    : describe(thrown);
            failure = (blocked ? RecordingStudioText::blockedSavePrefix() : RecordingStudioText::savePrefix()) + why;
            if (blocked)
                host->setError(RecordingLibrary::rollbackFailedMessage());
        }
    }
    // Whatever the outcome: the staged render goes (after a commit it is the take's video).
    QFile::remove(staging);
    if (!self)
        co_return;
    if (succeeded) {
        setProgress(1);
        if (m_generation == generation) {
            clear();
            host->showReview(id);
        }
        // The saved version is a new outcome: an older failure (an upload refused before the
        // edit) would otherwise stand in front of the sentence that says what to do next.
        host->setError(std::nullopt);
        host->setMessage(RecordingStudioText::saved());
    } else if (failure && m_generation == generation) {
        setError(failure);
    }
    setRendering(false);
    host->resumeTerminationIfIdle();
}

void RecordingStudioSession::setDraft(std::optional<QUuid> editingID, std::shared_ptr<const StudioDraft> draft)
{
    m_editingID = editingID;
    m_draft = std::move(draft);
    // A draft never changes once made: a new edit comes as a new draft, so whether it differs
    // from the saved project is known now.
    if (!m_editingID)
        m_session.release();
    else if (!m_session.held())
        m_session = m_activity.hold(StudioActivity::studioSession, *m_editingID);
    if (!hasChanges())
        m_unsaved.release();
    else if (!m_unsaved.held())
        m_unsaved = m_activity.hold(StudioActivity::unsavedStudioEdits);
    scheduleDraftSave();
    m_changes.request();
}

void RecordingStudioSession::editDraft(std::shared_ptr<const StudioDraft> draft)
{
    if (m_editingID)
        setDraft(m_editingID, std::move(draft));
}

void RecordingStudioSession::scheduleDraftSave()
{
    const quint64 generation = ++m_draftSaveGeneration;
    m_draftSave.cancel();
    if (!m_draft || !m_editingID) {
        m_saveScheduled.release();
        return;
    }
    if (!m_saveScheduled.held())
        m_saveScheduled = m_activity.hold(StudioActivity::draftSave);
    m_draftSave = m_scheduler.after(draftSaveDelay, [this, generation] {
        if (m_draftSaveGeneration != generation)
            return;
        m_draftSave = {};
        flushDraft();
    });
}

bool RecordingStudioSession::flushDraft()
{
    ++m_draftSaveGeneration;
    m_draftSave.cancel();
    // The save that was scheduled is this one, or superseded by it.
    m_saveScheduled.release();
    if (!m_editingID || !m_draft)
        return true;
    const VelmoRecording* entry = m_library.find(*m_editingID);
    if (!entry)
        return true;
    try {
        // Only edits are kept: a draft back at the saved project leaves no file, so merely
        // opening and closing the editor never stands in an upload's way.
        if (m_draft->hasChanges())
            m_draft->write(RecordingLibrary::studioDirectory(m_library.pathOf(entry->filename)), *entry);
        else if (m_savedDigest)
            m_library.removeCommittedDraft(*entry, *m_savedDigest);
        return true;
    } catch (const std::exception&) {
        m_error = draftMessage();
        m_changes.request();
        if (onDraftFailed)
            onDraftFailed(draftMessage());
        return false;
    }
}

void RecordingStudioSession::close()
{
    ++m_generation;
    clear();
    m_error.reset();
}

void RecordingStudioSession::setRendering(bool rendering)
{
    if (rendering == m_rendering.held())
        return;
    if (rendering)
        m_rendering = m_activity.hold(StudioActivity::studioRendering);
    else
        m_rendering.release();
    m_changes.request();
}

} // namespace velmo

#include "moc_RecordingStudioSession.cpp"
