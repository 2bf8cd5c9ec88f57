#pragma once

#include "CloudRecording.h"
#include "VelmoRecording.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <concepts>
#include <optional>
#include <utility>
#include <vector>

namespace velmo {

// A field an outcome may change: unchanged until given a value, and then that value, an empty
// one included (a cleared sharing id is a change; an untouched one is not).
template <class T>
class PublicationChange {
public:
    PublicationChange() = default;
    template <class U>
    requires(!std::same_as<std::remove_cvref_t<U>, PublicationChange> && std::constructible_from<T, U&&>)
        PublicationChange(U&& value) // NOLINT(google-explicit-constructor): read as a plain assignment
        : m_value(std::in_place, std::forward<U>(value))
    {}

    bool changed() const { return m_value.has_value(); }
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return &*m_value; }

private:
    std::optional<T> m_value;
};

// What a step of publishing changed, as a value the publication applies: its own state (the take
// being shared, the MP4 being prepared and its progress, the upload, the last link), the page's
// sentences, entries of the local library and what the cloud library shows. A step computes it
// without touching any of these; nothing in it is applied twice.
struct RecordingPublicationOutcome {
    // A write of the local library: the entries replaced by id, then the file written, then the
    // local files of a take whose cloud copy is confirmed removed.
    struct LibraryWrite {
        std::vector<VelmoRecording> entries{};
        std::optional<QUuid> removeFilesOf{};
        // When the write fails: thrown to the step that asked for it, or else shown as the page's
        // sentence (with none, the library stays as it is in memory and nothing is said).
        bool throwsFailure = false;
        std::optional<QString> failure{};
        // The page's status sentence once it is written.
        std::optional<QString> done{};
    };

    // The publication's own state.
    PublicationChange<std::optional<QUuid>> sharingID{};
    PublicationChange<std::optional<QUuid>> processingID{};
    PublicationChange<std::optional<double>> processingProgress{};
    PublicationChange<bool> uploading{};
    // An MP4 of that take is being prepared (true), or no longer is.
    PublicationChange<std::pair<QUuid, bool>> exporting{};
    // The link a publication copied and its expiry as the cloud wrote it.
    PublicationChange<std::pair<QUrl, QString>> lastShare{};

    // The page's failure and status sentences.
    PublicationChange<std::optional<QString>> error{};
    PublicationChange<std::optional<QString>> message{};

    std::optional<LibraryWrite> write{};

    // The cloud library: its failure sentence, an entry just published (put first) or renamed.
    PublicationChange<std::optional<QString>> libraryError{};
    std::optional<CloudRecording> published{};
    std::optional<std::pair<QUuid, QString>> renamed{};
    // The library lists the cloud again (after a deletion).
    bool reloadLibrary = false;

    // The preview: closed; opened on a cloud recording; the private file its movie is fetched
    // into; its failure; then a cloud recording to open on the next turn of the event loop,
    // while the account stays the same and Velmo is not quitting.
    bool closePreview = false;
    std::optional<CloudRecording> openPreview{};
    std::optional<QString> previewFile{};
    std::optional<QString> previewError{};
    // The movie to play in the page's player, and the sentence it shows when it cannot.
    std::optional<std::pair<QString, QString>> play{};
    std::optional<CloudRecording> previewNext{};
};

} // namespace velmo
