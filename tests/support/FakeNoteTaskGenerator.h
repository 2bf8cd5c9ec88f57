#pragma once

#include "ai/NoteTaskGenerating.h"

#include <QObject>

#include <exception>
#include <map>
#include <variant>

namespace velmo::test {

// A generator the test answers by hand: every call waits until `answer` gives its titles or
// its failure, in any order, and it ignores being stopped (as a slow service whose answer
// still arrives). `needsKey` is what requiresAPIKey says.
class FakeNoteTaskGenerator final : public QObject, public NoteTaskGenerating {
    Q_OBJECT
public:
    struct Call {
        Note note;
        QString model;
        QString key;
    };

    explicit FakeNoteTaskGenerator(bool needsKey = false) : m_needsKey(needsKey) {}

    bool requiresAPIKey() const override { return m_needsKey; }
    QCoro::Task<QStringList> generate(Note note, QString model, QString key, std::stop_token stop = {}) override;

    // Ends call `index` (in the order calls were made) with these titles or this failure.
    void answer(int index, std::variant<QStringList, std::exception_ptr> outcome);

    QList<Call> calls;

Q_SIGNALS:
    void answered();

private:
    bool m_needsKey;
    std::map<int, std::variant<QStringList, std::exception_ptr>> m_answers;
};

} // namespace velmo::test
