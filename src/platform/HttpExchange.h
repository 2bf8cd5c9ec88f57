#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <utility>

namespace velmo {

// One request as a client of an outside service builds it.
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Seconds without any progress before the request is given up; the transport's own idle
    // limit applies when this is 0 or longer.
    double timeout = 0;
    // When set, the body is this file, streamed from disk as it is sent (never read into
    // memory whole); `body` is ignored then.
    QString bodyFile;
    // When set, the answer's body is written to this new file (created 0600; one that exists
    // fails the request) as it arrives instead of being kept in the response. The file is left
    // for the caller whatever the outcome.
    QString responseFile;
    // The largest body this request accepts in place of the transport's limit (a download to a
    // file may be larger than any answer kept in memory); 0 keeps the transport's. Enforced
    // while the body streams in, into memory or into the file.
    qint64 maximumBodySize = 0;
};

// The service's answer: any status, the headers and the whole body.
struct HttpResponse {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name (compared without case), or an empty value.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

} // namespace velmo
