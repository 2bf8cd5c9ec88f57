/*
 * Turns a note into a signed POST for the shared service and the service's answer into task
 * titles. generate() fetches the key, lets request() check, serialize and sign the note, awaits
 * the transport and hands body and status to parse(). The signature covers the hash of the exact
 * body bytes, so the body must not be serialized again or changed after signing. Failures found
 * here are thrown as NoteAIError, with the service's own refusals mapped to codes by refusal().
 */
#include "SharedNoteTaskGenerator.h"

#include "NoteAIError.h"
#include "NoteTaskText.h"
#include "common/Json.h"
#include "common/Sha256.h"
#include "platform/Clock.h"
#include "platform/ServiceAddress.h"
#include "store/Note.h"

#include <cmath>

namespace velmo {

namespace {

using Code = NoteAIError::Code;

// The refusals the service names, and what the user reads for each.
Code refusal(const Json& answer)
{
    // An answer without a string under "error", like one with a name not in the table, counts as
    // the service being unavailable.
    const auto error = answer.find("error");
    if (error == answer.end() || !error->is_string())
        return Code::sharedUnavailable;
    const std::string& name = error->get_ref<const std::string&>();
    static const std::pair<const char*, Code> known[] = {
        {"shared_limit", Code::sharedLimit}, {"clock", Code::clock},
        {"long_note", Code::longNote},       {"size", Code::longNote},
        {"empty_note", Code::emptyNote},     {"incomplete", Code::incomplete},
        {"refusal", Code::refusal},
    };
    for (const auto& [text, code] : known) {
        if (name == text)
            return code;
    }
    return Code::sharedUnavailable;
}

} // namespace

SharedNoteTaskGenerator::SharedNoteTaskGenerator(std::optional<QUrl> endpoint, Identity identity, const Clock& clock,
                                                 Scheduler& scheduler)
    : m_endpoint(std::move(endpoint))
    , m_identity(std::move(identity))
    , m_clock(clock)
    , m_transport(std::make_unique<NoteAITransport>(scheduler))
{}

// The time loses its fraction: 1700000000.9 is signed as 1700000000. No newline follows the last
// line, the body's hash.
QByteArray SharedNoteTaskGenerator::signedText(Date date, const QUuid& id, const QByteArray& body)
{
    const auto seconds = qint64(std::trunc(date.secondsSince1970()));
    return QByteArray(signatureTag) + '\n' + QByteArray::number(seconds) + '\n'
           + id.toByteArray(QUuid::WithoutBraces).toLower() + '\n' + sha256Hex(body).toLatin1();
}

NoteAIPost SharedNoteTaskGenerator::request(const Note& note, const QUrl& endpoint, const SharedAISigningKey& key,
                                            Date date, const QUuid& id)
{
    if (!isServiceAddress(endpoint))
        throw NoteAIError(Code::sharedUnavailable);
    NoteTaskText::checkNote(note);
    // Keys in sorted order and "/" as it is; the service hashes exactly these bytes.
    Json object = Json::object();
    object["body"] = note.body.toStdString();
    object["title"] = note.title.toStdString();
    const QByteArray body = json::dump(object);
    // The limit applies to the serialized bytes, so JSON escapes count: a line break in the note
    // takes two bytes.
    if (body.size() > maximumBodySize)
        throw NoteAIError(Code::longNote);

    const QByteArray text = signedText(date, id, body);
    const QList<QByteArray> lines = text.split('\n');
    NoteAIPost post;
    post.url = endpoint;
    post.headers = {
        {"Content-Type", "application/json"},
        {"X-Velmo-Time", lines.at(1)},
        {"X-Velmo-Request", lines.at(2)},
        {"X-Velmo-Key", key.publicPoint().toBase64()},
        {"X-Velmo-Signature", key.sign(text).toBase64()},
    };
    post.body = body;
    post.limits = limits;
    return post;
}

QStringList SharedNoteTaskGenerator::parse(const QByteArray& body, int status)
{
    if (body.size() > limits.maximumBodySize)
        throw NoteAIError(Code::invalidResponse);
    Json answer;
    try {
        answer = json::parse(body);
    } catch (const JsonError&) {
        throw NoteAIError(Code::invalidResponse);
    }
    if (!answer.is_object())
        throw NoteAIError(Code::invalidResponse);
    // The status is looked at after the body has parsed as an object, so an error page in HTML is
    // reported as invalidResponse whatever its status.
    if (status != 200)
        throw NoteAIError(refusal(answer));
    return NoteTaskText::normalizedTitles(NoteTaskText::readTitles(answer, NoteTaskText::scalarCount));
}

// The note is taken by value because the coroutine may outlive the caller's copy. Each call asks
// for the key again and uses a new time and identifier, so no two requests share a signed text.
QCoro::Task<QStringList> SharedNoteTaskGenerator::generate(Note note, QString, QString, std::stop_token stop)
{
    if (!m_endpoint)
        throw NoteAIError(Code::sharedUnavailable);
    const SharedAISigningKey key = m_identity();
    NoteAIPost post = request(note, *m_endpoint, key, m_clock.now(), QUuid::createUuid());
    const NoteAIAnswer answer = co_await m_transport->post(std::move(post), stop);
    co_return parse(answer.body, answer.status);
}

} // namespace velmo
