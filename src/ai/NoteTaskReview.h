#pragma once

#include "store/Note.h"
#include "store/SavedWorkspace.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace velmo {

class AppStore;
class NoteTaskGenerating;
class OpenAIKeyStorage;

// The review of tasks drafted from one note: asks the generator for titles, keeps them as
// drafts the user edits, keeps an open review in the saved workspace across relaunches, and on
// confirmation hands the new titles to the store. While a review is open the notes pane shows
// it in place of the note.
class NoteTaskReview : public QObject {
    Q_OBJECT
public:
    // Shown for a drafting failure that is not one of the AI errors.
    static const QString interruptedMessage;
    // Shown for a restored review whose drafting had not finished.
    static const QString interruptedRestoreMessage;

    // Restores a review saved in the workspace when its note still exists. `keys` outlives the
    // review. Without `allowsConnections` (the isolated test workspace) nothing is ever drafted.
    NoteTaskReview(AppStore& store, std::unique_ptr<NoteTaskGenerating> generator, OpenAIKeyStorage& keys,
                   bool allowsConnections = true, QObject* parent = nullptr);
    // A running request is cancelled.
    ~NoteTaskReview() override;

    // The note under review (a copy taken when the review began); none while closed.
    const std::optional<Note>& source() const { return m_source; }
    bool isOpen() const { return m_source.has_value(); }
    const std::vector<NoteTaskDraft>& drafts() const { return m_drafts; }
    bool isGenerating() const { return m_isGenerating; }
    bool isReady() const { return m_isReady; }
    // The OpenAI key is missing, unreadable or was refused: the view asks for one.
    bool needsKey() const { return m_needsKey; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // Ready, not drafting, and at least one draft title the store would add.
    bool canConfirm() const;
    // The titles the store would add now.
    QStringList titlesToAdd() const;
    // Whether the generator needs the user's OpenAI key.
    bool requiresAPIKey() const;

    // Opens a review of `note`, dropping any running request, and drafts at once.
    void begin(const Note& note);
    // Drafts again for the open note (Try again); does nothing while a request runs.
    void generate();
    // Stores the typed key, then drafts.
    void saveKeyAndGenerate(const QString& typed);
    // Appends an empty draft while ready.
    void addDraft();
    void removeDraft(const QUuid& id);
    // Changes one draft's title and keeps the review.
    void setDraftTitle(const QUuid& id, const QString& title);
    // Adds the new draft titles as tasks of the note and closes the review; the number added.
    // Nothing happens, and 0 is returned, when nothing can be confirmed.
    int confirm();
    // Stops any request and closes the review; the saved review is cleared.
    void cancel();
    // Keeps the open review in the saved workspace.
    void persist();

Q_SIGNALS:
    void sourceChanged();
    void draftsChanged();
    void isGeneratingChanged();
    void isReadyChanged();
    void needsKeyChanged();
    void errorMessageChanged();

private:
    void cancelRequest();
    void restore();
    void setGenerating(bool generating);
    void setReady(bool ready);
    void setNeedsKey(bool needsKey);
    void setErrorMessage(std::optional<QString> message);
    void setDrafts(std::vector<NoteTaskDraft> drafts);
    void finish(const QUuid& token, const QStringList* titles, std::exception_ptr error);

    QPointer<AppStore> m_store;
    std::unique_ptr<NoteTaskGenerating> m_generator;
    OpenAIKeyStorage& m_keys;
    bool m_allowsConnections;
    std::optional<Note> m_source;
    std::vector<NoteTaskDraft> m_drafts;
    bool m_isGenerating = false;
    bool m_isReady = false;
    bool m_needsKey = false;
    std::optional<QString> m_errorMessage;
    QUuid m_requestID = QUuid::createUuid();
    std::optional<std::stop_source> m_request;
    bool m_isRestoring = false;
    // Cleared first when the review goes away, before its generator: a request that ends
    // while the generator is torn down finds it so.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmo
