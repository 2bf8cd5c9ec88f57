#pragma once

#include "FakeHttpServer.h"

#include <QStringList>

#include <deque>

namespace velmo::test {

// OpenAI's Responses API on 127.0.0.1: answers POST /v1/responses with the scripted answers
// in order, then with a completed answer holding `titles`. Every request stays in the log.
class FakeOpenAIServer {
public:
    FakeOpenAIServer();

    // The root to give the generator in place of OpenAI's.
    QUrl apiRoot() const { return server.url(QString()); }
    QList<FakeHttpRequest> requests() const;

    // A completed answer whose one output text is {"tasks": titles}.
    static QByteArray completedBody(const QStringList& titles);
    // A completed answer with this exact output text.
    static QByteArray completedText(const QByteArray& text);
    // An answer cut short, which still carries usable text.
    static QByteArray incompleteBody();
    // A completed answer whose message refuses.
    static QByteArray refusalBody();

    FakeHttpServer server;
    std::deque<FakeHttpResponse> answers;
    QStringList titles;
};

} // namespace velmo::test
