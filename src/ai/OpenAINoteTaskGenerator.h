#pragma once

#include "NoteAITransport.h"
#include "NoteTaskGenerating.h"

#include <QUrl>

namespace velmo {

// Drafts tasks through OpenAI's Responses API with the user's own key and model: structured
// output constrained by a strict schema, checked again here, every failure one NoteAIError.
class OpenAINoteTaskGenerator final : public NoteTaskGenerating {
public:
    // The instructions sent with every note, byte for byte.
    static const QByteArray instructions;
    // OpenAI's API root; the app information may name another one (a local stand-in).
    static const QUrl defaultAPIRoot;
    // 90 s without progress or 120 s in all end a request; the answer is read up to
    // 2,000,000 bytes, whatever its status.
    static constexpr NoteAIServiceLimits limits{90, 120, 2'000'000, NoteAIError::Code::connection};
    static constexpr qsizetype maximumModelLength = 150;
    static constexpr int maximumOutputTokens = 8000;

    explicit OpenAINoteTaskGenerator(QUrl apiRoot = defaultAPIRoot, Scheduler& scheduler = Scheduler::main());

    bool requiresAPIKey() const override { return true; }
    QCoro::Task<QStringList> generate(Note note, QString model, QString key, std::stop_token stop = {}) override;

    // The request for `note`, checked in this order: the note (emptyNote, longNote), the
    // model (invalidModel), the key (invalidKey). Throws NoteAIError.
    static NoteAIPost request(const Note& note, const QString& model, const QString& key,
                              const QUrl& apiRoot = defaultAPIRoot);
    // The titles in an answer. Throws NoteAIError.
    static QStringList parse(const QByteArray& body, int status);

private:
    QUrl m_endpoint;
    std::unique_ptr<NoteAITransport> m_transport;
};

} // namespace velmo
