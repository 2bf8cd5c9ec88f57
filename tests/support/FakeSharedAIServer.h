#pragma once

#include "FakeHttpServer.h"

#include <QStringList>

#include <deque>

namespace velmo::test {

// Velmo's shared AI service on 127.0.0.1. Every POST to /tasks is checked as the real
// service checks it: the headers, the body's digest in the signed text, and the ECDSA P-256
// signature against the key it carries, verified with OpenSSL. A request that fails the check
// is answered 401 {"error": "signature"}; one that passes gets the next scripted answer, else
// 200 {"tasks": titles}.
class FakeSharedAIServer {
public:
    // What the service saw of one request.
    struct Check {
        bool verified = false;
        // The decoded X-Velmo-Key and X-Velmo-Signature.
        QByteArray key;
        QByteArray signature;
        // The text the signature was checked against.
        QByteArray signedText;
    };

    FakeSharedAIServer();

    QUrl endpoint() const { return server.url(QStringLiteral("/tasks")); }

    // Whether `signature` (r‖s, 64 bytes) is a valid ECDSA P-256 SHA-256 signature of
    // `message` by the X9.63 public point `key` (65 bytes).
    static bool verifySignature(const QByteArray& key, const QByteArray& message, const QByteArray& signature);

    FakeHttpServer server;
    std::deque<FakeHttpResponse> answers;
    QStringList titles;
    QList<Check> checks;
};

} // namespace velmo::test
