#pragma once

#include "NoteAITransport.h"
#include "NoteTaskGenerating.h"
#include "SharedAISigningKey.h"
#include "common/Date.h"

#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace velmo {

class Clock;

// Drafts tasks through Velmo's shared AI service, which needs no key from the user: every
// request carries the installation's public key, a time, a request identifier and a
// signature over them and the body.
class SharedNoteTaskGenerator final : public NoteTaskGenerating {
public:
    // The installation's signing key; throws NoteAIError (installationKey).
    using Identity = std::function<SharedAISigningKey()>;

    // The first line of every signed text.
    static constexpr const char* signatureTag = "velmo-note-tasks-v1";
    // 115 s without progress or 125 s in all end a request; the answer is read up to
    // 500,000 bytes.
    static constexpr NoteAIServiceLimits limits{115, 125, 500'000, NoteAIError::Code::sharedConnection};
    // The largest body sent.
    static constexpr qsizetype maximumBodySize = 80'000;

    // `endpoint` is the service's address, none when the app information names no usable one
    // (every request then fails with sharedUnavailable).
    SharedNoteTaskGenerator(std::optional<QUrl> endpoint, Identity identity, const Clock& clock,
                            Scheduler& scheduler = Scheduler::main());

    bool requiresAPIKey() const override { return false; }
    // The model and key are not used.
    QCoro::Task<QStringList> generate(Note note, QString model, QString key, std::stop_token stop = {}) override;

    // The signed request for `note`, checked in this order: the address (sharedUnavailable),
    // the note (emptyNote, longNote), the body's size (longNote). Throws NoteAIError, or
    // std::runtime_error when OpenSSL cannot sign.
    static NoteAIPost request(const Note& note, const QUrl& endpoint, const SharedAISigningKey& key, Date date,
                              const QUuid& id);
    // The four lines that are signed: the tag, the whole seconds, the lower-case identifier
    // and the body's SHA-256 in hexadecimal.
    static QByteArray signedText(Date date, const QUuid& id, const QByteArray& body);
    // The titles in an answer. Throws NoteAIError.
    static QStringList parse(const QByteArray& body, int status);

private:
    std::optional<QUrl> m_endpoint;
    Identity m_identity;
    const Clock& m_clock;
    std::unique_ptr<NoteAITransport> m_transport;
};

} // namespace velmo
