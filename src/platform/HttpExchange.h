#pragma once

#include <QByteArray>
#include <QList>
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
