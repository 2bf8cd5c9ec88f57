#pragma once

#include "store/Note.h"

#include <QCoroTask>
#include <QStringList>

#include <stop_token>

namespace velmo {

// Drafts task titles from one note. The review treats every generator alike; the only
// difference it sees is whether it must read the user's OpenAI key and pass it.
class NoteTaskGenerating {
public:
    virtual ~NoteTaskGenerating() = default;

    // Whether `generate` needs the user's OpenAI key.
    virtual bool requiresAPIKey() const = 0;
    // The titles drafted from `note`, in order. Throws NoteAIError, or NoteAICancelled once
    // `stop` is requested (the transfer is abandoned then).
    virtual QCoro::Task<QStringList> generate(Note note, QString model, QString key, std::stop_token stop = {}) = 0;
};

} // namespace velmo
