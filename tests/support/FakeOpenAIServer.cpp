/*
 * Answers POST requests on one path of a FakeHttpServer with JSON replies. The handler set in the
 * constructor reads `answers` and `titles` when a request arrives, so a test can change both
 * between requests. The static builders all go through answerWith(), which wraps their content in
 * the same outer reply.
 */
#include "FakeOpenAIServer.h"

#include <nlohmann/json.hpp>

namespace velmo::test {

namespace {

const QString responsesPath = QStringLiteral("/v1/responses");

// Puts a reasoning item ahead of the message, so a client that takes the first output entry finds
// no text there.
QByteArray answerWith(const char* status, const nlohmann::json& content)
{
    const nlohmann::json answer = {
        {"id", "resp_fake"},
        {"object", "response"},
        {"status", status},
        {"output",
         {{{"type", "reasoning"}, {"id", "rs_fake"}, {"summary", nlohmann::json::array()}},
          {{"type", "message"}, {"id", "msg_fake"}, {"role", "assistant"}, {"content", content}}}},
    };
    const std::string text = answer.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

nlohmann::json outputText(const QByteArray& text)
{
    return nlohmann::json::array({{{"type", "output_text"}, {"text", text.toStdString()}}});
}

} // namespace

FakeOpenAIServer::FakeOpenAIServer()
{
    server.route("POST", responsesPath, [this](const FakeHttpRequest&) {
        // With two answers queued, the third request gets the titles.
        if (!answers.empty()) {
            FakeHttpResponse next = std::move(answers.front());
            answers.pop_front();
            return next;
        }
        return FakeHttpResponse::json(200, completedBody(titles));
    });
}

QList<FakeHttpRequest> FakeOpenAIServer::requests() const
{
    QList<FakeHttpRequest> found;
    for (const FakeHttpRequest& request : server.requests()) {
        // The query and the method are not compared, so a GET on this path is listed too.
        if (request.path() == responsesPath)
            found.append(request);
    }
    return found;
}

QByteArray FakeOpenAIServer::completedBody(const QStringList& titles)
{
    nlohmann::json tasks = nlohmann::json::array();
    for (const QString& title : titles)
        tasks.push_back(title.toStdString());
    // The tasks are serialised twice: title A travels as the string {"tasks":["A"]}, its quotes
    // escaped inside the outer reply.
    return completedText(QByteArray::fromStdString(nlohmann::json{{"tasks", tasks}}.dump()));
}

QByteArray FakeOpenAIServer::completedText(const QByteArray& text)
{
    return answerWith("completed", outputText(text));
}

QByteArray FakeOpenAIServer::incompleteBody()
{
    return answerWith("incomplete", outputText(R"({"tasks":["Half a task"]})"));
}

QByteArray FakeOpenAIServer::refusalBody()
{
    return answerWith("completed",
                      nlohmann::json::array({{{"type", "refusal"}, {"refusal", "I can't help with that."}}}));
}

} // namespace velmo::test
