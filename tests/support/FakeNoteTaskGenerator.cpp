/*
 * Parks each generate() call in a coroutine until answer() stores an outcome under that call's
 * index, then returns the titles or rethrows the failure.
 */
#include "FakeNoteTaskGenerator.h"

#include "ai/NoteAIError.h"

#include <QCoroSignal>
#include <QPointer>

namespace velmo::test {

QCoro::Task<QStringList> FakeNoteTaskGenerator::generate(Note note, QString model, QString key, std::stop_token)
{
    const int index = int(calls.size());
    calls.append(Call{std::move(note), std::move(model), std::move(key)});
    // Turns null when the generator is destroyed during the wait. Each answered() wakes every
    // waiting call, so the loop looks for its own index again.
    const QPointer<FakeNoteTaskGenerator> self(this);
    while (self && !m_answers.contains(index))
        co_await qCoro(this, &FakeNoteTaskGenerator::answered);
    if (!self)
        throw NoteAICancelled();
    auto outcome = m_answers.extract(index).mapped();
    if (auto* error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    co_return std::get<QStringList>(std::move(outcome));
}

void FakeNoteTaskGenerator::answer(int index, std::variant<QStringList, std::exception_ptr> outcome)
{
    m_answers[index] = std::move(outcome);
    Q_EMIT answered();
}

} // namespace velmo::test

#include "moc_FakeNoteTaskGenerator.cpp"
