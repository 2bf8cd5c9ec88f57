/*
 * Runs the review of task titles drafted from one note, from the request to the titles handed to
 * the store. begin() takes the note and calls generate(), whose detached coroutine reports to
 * finish(); the user may then edit the drafts until confirm() or cancel() closes the review. A
 * fresh request ID ties each answer to the request that asked for it, so late answers fall away.
 * The source, drafts and ready flag are copied into the store's workspace as they change, and the
 * constructor reads them back.
 */
#include "NoteTaskReview.h"

#include "NoteAIError.h"
#include "NoteTaskGenerating.h"
#include "NoteTaskText.h"
#include "OpenAIKeyStorage.h"
#include "common/AsyncOutcome.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "store/AppStore.h"

namespace velmo {

const QString NoteTaskReview::interruptedMessage = QStringLiteral("Drafting was interrupted. Try again.");
const QString NoteTaskReview::interruptedRestoreMessage =
    QStringLiteral("Drafting was interrupted. Try again when you’re ready.");

namespace {

// The sentence for a failed key operation: the AI error's own, else the keyring's.
QString keyFailureMessage(std::exception_ptr error)
{
    // Rethrowing is the only standard way to look inside an exception_ptr; `error` must not be
    // null.
    try {
        std::rethrow_exception(error);
    } catch (const NoteAIError& failure) {
        return failure.localizedDescription();
    } catch (...) {
        return NoteAIError::message(NoteAIError::Code::keychain);
    }
}

QStringList titlesOf(const std::vector<NoteTaskDraft>& drafts)
{
    QStringList titles;
    for (const NoteTaskDraft& draft : drafts)
        titles.append(draft.title);
    return titles;
}

} // namespace

NoteTaskReview::NoteTaskReview(AppStore& store, std::unique_ptr<NoteTaskGenerating> generator, OpenAIKeyStorage& keys,
                               bool allowsConnections, QObject* parent)
    : QObject(parent)
    , m_store(&store)
    , m_generator(std::move(generator))
    , m_keys(keys)
    , m_allowsConnections(allowsConnections)
{
    // persist() returns at once while this flag is set, so a half-read review can't overwrite the
    // saved one.
    m_isRestoring = true;
    restore();
    m_isRestoring = false;
    // A replaced workspace may no longer have the note: the review closes.
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            [this](const QString& name, QObject* sender) {
                // The test for a null sender matters once the store is gone: a null sender would
                // otherwise equal the null m_store.
                if (name == notification::workspaceReplaced && sender && sender == m_store)
                    cancel();
            });
}

// The flag goes down before the stop request because stop callbacks run inside request_stop() and
// may resume the coroutine there. Its QPointer is not cleared until the QObject base is destroyed,
// so it alone would still let finish() run on a half-destroyed review.
NoteTaskReview::~NoteTaskReview()
{
    *m_alive = false;
    if (m_request)
        m_request->request_stop();
}

void NoteTaskReview::restore()
{
    const std::optional<SavedNoteTaskReview>& saved = m_store->workspace().noteTaskReview;
    if (!saved)
        return;
    const auto& notes = m_store->notes().list();
    const auto found =
        std::find_if(notes.begin(), notes.end(), [&](const Note& note) { return note.id == saved->noteID; });
    // The note is gone: nothing is restored, and the saved review stays as it is.
    if (found == notes.end())
        return;
    // The body is the note's present one, while the title is the one saved with the review; a new
    // generate() sends this mixture.
    Note note = *found;
    note.title = saved->noteTitle;
    m_source = std::move(note);
    m_drafts = saved->drafts;
    // The file may come from elsewhere (another version, an edit by hand): its drafts are shown
    // and added only as visible one-line text, like a service's.
    for (NoteTaskDraft& draft : m_drafts)
        draft.title = NoteTaskText::visibleTitle(draft.title);
    // A saved review that was not ready had a request running or failed. The reason is not saved,
    // so both cases show the same sentence.
    m_isReady = saved->ready;
    if (!m_isReady)
        m_errorMessage = interruptedRestoreMessage;
}

bool NoteTaskReview::requiresAPIKey() const
{
    return m_generator && m_generator->requiresAPIKey();
}

// canConfirm() and confirm() both go through this filter, so they judge the drafts by the same
// list.
QStringList NoteTaskReview::titlesToAdd() const
{
    return m_store ? m_store->tasks().newTitles(titlesOf(m_drafts)) : QStringList();
}

bool NoteTaskReview::canConfirm() const
{
    return m_isReady && !m_isGenerating && !titlesToAdd().isEmpty();
}

void NoteTaskReview::persist()
{
    // Without a source nothing is written, which is why cancel() has to clear the saved review
    // itself.
    if (m_isRestoring || !m_source || !m_store)
        return;
    SavedNoteTaskReview saved{m_source->id, m_source->displayTitle(), m_drafts, m_isReady};
    m_store->updateWorkspace([&](SavedWorkspace& workspace) { workspace.noteTaskReview = std::move(saved); });
    m_store->scheduleSave();
}

void NoteTaskReview::cancelRequest()
{
    // The ID changes before the stop is requested: should stopping resume the coroutine at once,
    // finish() already sees a foreign token and leaves the review alone.
    m_requestID = QUuid::createUuid();
    if (m_request) {
        m_request->request_stop();
        m_request.reset();
    }
    setGenerating(false);
}

void NoteTaskReview::begin(const Note& note)
{
    // Also lowers m_isGenerating; otherwise generate() below would return early and the new note
    // would get no request.
    cancelRequest();
    m_source = note;
    setReady(false);
    setDrafts({});
    Q_EMIT sourceChanged();
    // Saved here because generate() can return without saving, as it does when connections are not
    // allowed.
    persist();
    setErrorMessage(std::nullopt);
    generate();
}

void NoteTaskReview::generate()
{
    if (!m_source || m_isGenerating)
        return;
    cancelRequest();
    setErrorMessage(std::nullopt);
    setNeedsKey(false);
    // The isolated test workspace reaches no service, not even from a restored review.
    if (!m_allowsConnections || !m_generator) {
        setErrorMessage(NoteAIError::isolatedWorkspaceMessage);
        return;
    }
    QString key;
    if (m_generator->requiresAPIKey()) {
        try {
            key = m_keys.readKey();
        } catch (...) {
            // Whatever readKey() throws leads to asking for a key, a keyring failure as well as a
            // missing key.
            setNeedsKey(true);
            setErrorMessage(keyFailureMessage(std::current_exception()));
            persist();
            return;
        }
    }
    setGenerating(true);
    // Drafts of an earlier run stay in the list until finish() replaces them, but canConfirm()
    // refuses them from here on.
    setReady(false);
    const QUuid token = QUuid::createUuid();
    m_requestID = token;
    const QString model = m_store ? m_store->settings().current().openAIModel : QString();
    // Saved as not ready before the request starts, so a program that ends midway restores the
    // review as interrupted.
    persist();

    // A stop source can't be reset once stopped, so each request gets a new one.
    m_request.emplace();
    const std::stop_token stop = m_request->get_token();
    QCoro::Task<QStringList> request = m_generator->generate(*m_source, model, key, stop);
    // The lambda captures nothing on purpose: the closure dies at the end of this statement, while
    // parameters are moved into the coroutine's frame and live as long as it does.
    startDetached([](QCoro::Task<QStringList> running, QPointer<NoteTaskReview> review, std::shared_ptr<bool> alive,
                     QUuid token, std::stop_token stop) -> QCoro::Task<> {
        Outcome<QStringList> outcome = co_await awaitOutcome(std::move(running));
        if (!review || !*alive)
            co_return;
        // An answer that arrives although a stop was requested counts as cancelled.
        if (outcome && stop.stop_requested())
            outcome = Outcome<QStringList>::failure(std::make_exception_ptr(NoteAICancelled()));
        if (outcome)
            review->finish(token, &outcome.value(), nullptr);
        else
            review->finish(token, nullptr, outcome.error());
    }(std::move(request), QPointer<NoteTaskReview>(this), m_alive, token, stop));
}

// Takes either titles or an error; `error` must be set when `titles` is null. The titles are only
// borrowed for the call.
void NoteTaskReview::finish(const QUuid& token, const QStringList* titles, std::exception_ptr error)
{
    // A request that was dropped, overtaken or closed changes nothing.
    if (token != m_requestID)
        return;
    m_request.reset();
    setGenerating(false);
    if (titles) {
        setReady(true);
        std::vector<NoteTaskDraft> drafts;
        // Each draft gets its own ID, so two equal titles can still be edited or removed
        // separately.
        for (const QString& title : *titles)
            drafts.push_back(NoteTaskDraft{QUuid::createUuid(), title});
        setDrafts(std::move(drafts));
        persist();
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const NoteAIError& failure) {
        setErrorMessage(failure.localizedDescription());
        // Only these two cases point at the key itself; a rateLimit failure, for example, shows
        // its sentence without asking for another key.
        const bool keyRefused =
            failure.code() == NoteAIError::Code::authentication || failure.code() == NoteAIError::Code::missingKey;
        if (keyRefused && requiresAPIKey())
            setNeedsKey(true);
    } catch (...) {
        // Takes everything that is not a NoteAIError, including a NoteAICancelled whose token is
        // still current.
        setErrorMessage(interruptedMessage);
    }
    persist();
}

void NoteTaskReview::saveKeyAndGenerate(const QString& typed)
{
    try {
        m_keys.saveKey(typed);
    } catch (...) {
        setErrorMessage(keyFailureMessage(std::current_exception()));
        return;
    }
    // Reads the key back through m_keys instead of passing `typed` on, and clears the request for
    // a key.
    generate();
}

void NoteTaskReview::addDraft()
{
    // Before the review is ready an added row would be lost, since finish() replaces the whole
    // list.
    if (!m_isReady)
        return;
    // Edits are made on a copy because setDrafts() compares it with m_drafts; a change in place
    // would look like no change and emit nothing.
    std::vector<NoteTaskDraft> drafts = m_drafts;
    drafts.push_back(NoteTaskDraft{QUuid::createUuid(), QString()});
    setDrafts(std::move(drafts));
    persist();
}

void NoteTaskReview::removeDraft(const QUuid& id)
{
    std::vector<NoteTaskDraft> drafts = m_drafts;
    std::erase_if(drafts, [&](const NoteTaskDraft& draft) { return draft.id == id; });
    setDrafts(std::move(drafts));
    persist();
}

void NoteTaskReview::setDraftTitle(const QUuid& id, const QString& title)
{
    std::vector<NoteTaskDraft> drafts = m_drafts;
    for (NoteTaskDraft& draft : drafts) {
        if (draft.id == id)
            draft.title = title;
    }
    setDrafts(std::move(drafts));
    persist();
}

int NoteTaskReview::confirm()
{
    if (!canConfirm() || !m_store)
        return 0;
    // Titles, note ID and store are copied first: cancel() empties the drafts and the source, and
    // a slot on its signals might even delete this review. After it, only locals are used.
    const QStringList titles = titlesToAdd();
    const std::optional<QUuid> noteID = m_source ? std::optional(m_source->id) : std::nullopt;
    const QPointer<AppStore> store = m_store;
    cancel();
    return store ? store->tasks().addReviewed(titles, noteID) : 0;
}

void NoteTaskReview::cancel()
{
    cancelRequest();
    const bool wasOpen = m_source.has_value();
    m_source.reset();
    setReady(false);
    setDrafts({});
    setNeedsKey(false);
    setErrorMessage(std::nullopt);
    if (wasOpen)
        Q_EMIT sourceChanged();
    if (m_store) {
        // Runs even when no review was open, which also removes a saved one that restore() skipped
        // because its note was gone.
        m_store->updateWorkspace([](SavedWorkspace& workspace) { workspace.noteTaskReview.reset(); });
        m_store->scheduleSave();
    }
}

void NoteTaskReview::setGenerating(bool generating)
{
    // The new value is stored before the signal, so a slot reading the property sees it; setting
    // the same value again emits nothing.
    if (std::exchange(m_isGenerating, generating) != generating)
        Q_EMIT isGeneratingChanged();
}

void NoteTaskReview::setReady(bool ready)
{
    if (std::exchange(m_isReady, ready) != ready)
        Q_EMIT isReadyChanged();
}

void NoteTaskReview::setNeedsKey(bool needsKey)
{
    if (std::exchange(m_needsKey, needsKey) != needsKey)
        Q_EMIT needsKeyChanged();
}

void NoteTaskReview::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void NoteTaskReview::setDrafts(std::vector<NoteTaskDraft> drafts)
{
    if (m_drafts == drafts)
        return;
    m_drafts = std::move(drafts);
    Q_EMIT draftsChanged();
}

} // namespace velmo

#include "moc_NoteTaskReview.cpp"
