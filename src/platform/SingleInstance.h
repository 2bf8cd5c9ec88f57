#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace velmo {

// One running Velmo per data folder. The first launch for a folder owns it; a later launch
// for the same folder hands its request to the owner and ends, so two processes never write
// the same workspace.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        owner, // this process owns the folder; later launches arrive as signals
        handedOver, // another process owns the folder and took the request: end now
        unanswered, // another process owns the folder but did not take the request
        unchecked, // the check is not available (no session bus): run alone
    };

    // What a later launch asks of the owner: open these links; with none, show the
    // dashboard when `reopen` is set, else nothing at all.
    struct Request {
        QStringList links;
        bool reopen = true;
    };

    using QObject::QObject;

    // Called once, before the workspace is loaded. `dataDirectory` may not exist yet; every
    // spelling of the same folder (relative, through symbolic links) counts as one folder.
    virtual Claim claim(const QString& dataDirectory, const Request& request) = 0;

    // The Linux implementation, on the D-Bus session bus.
    static std::unique_ptr<SingleInstance> create();

Q_SIGNALS:
    void linksReceived(const QStringList& links);
    void reopenRequested();
};

} // namespace velmo
