/*
 * Turns a stream of JSON parser events into a task, with no tree in between. The begin and end
 * events track the depth, keyView picks the member the next value belongs to, and scalar converts
 * that value and notes in a state per member how it went. Bad values are only noted while events
 * arrive: take, meant for when complete() is true, judges the states, then throws or hands out the
 * task. Containers in a place where none is read are counted in m_skipping until they close, and
 * what they hold is ignored.
 */
#include "FocusTaskEvents.h"

#include "common/UuidText.h"

#include <cmath>
#include <limits>
#include <utility>

namespace velmo {

namespace {

// Records to start from: a default record makes a random identifier, which every read one
// replaces with its own.
const FocusTask& blankTask()
{
    static const FocusTask blank;
    return blank;
}
const CompletionRecord& blankRecord()
{
    static const CompletionRecord blank;
    return blank;
}

} // namespace

FocusTaskEvents::FocusTaskEvents(DateForm dates) : m_dates(dates), m_task(blankTask()), m_record(blankRecord()) {}

FocusTask FocusTaskEvents::take()
{
    // A required member must have been read well; an optional one may also be absent or null. A
    // null title therefore refuses the task, while a null estimateMinutes only leaves the estimate
    // empty.
    const auto present = [](State s) { return s == State::valid; };
    const auto optionalSound = [](State s) { return s != State::invalid; };
    const bool sound = !m_notAnObject && present(m_state[id]) && present(m_state[title]) && present(m_state[createdAt])
                       && present(m_state[queuedAt]) && present(m_state[accumulatedTime])
                       && present(m_state[completions]) && optionalSound(m_state[firstStartedAt])
                       && optionalSound(m_state[estimateMinutes]) && optionalSound(m_state[sourceNoteID]);
    FocusTask task = std::move(m_task);
    // A repeated name can leave an earlier value behind: after estimateMinutes 25 and then null,
    // the state is null but the field still holds 25. The last value counts, so the field is
    // emptied.
    if (m_state[firstStartedAt] != State::valid)
        task.firstStartedAt.reset();
    if (m_state[estimateMinutes] != State::valid)
        task.estimateMinutes.reset();
    if (m_state[sourceNoteID] != State::valid)
        task.sourceNoteID.reset();
    // Ready for the next value.
    m_task = blankTask();
    // The record states and m_recordsSound need no reset here: beginObject and beginArray set them
    // when a completion or the list opens.
    for (State& s : m_state)
        s = State::absent;
    m_complete = false;
    m_notAnObject = false;
    m_depth = 0;
    m_skipping = 0;
    // Thrown only after the reset, so the same object can read the next task even when this one is
    // refused.
    if (!sound)
        throw JsonError("a task that cannot be read");
    return task;
}

// Called when a skipped container closes. At depth 0 that container was the whole value, such as
// an array in place of a task, so the value has ended; deeper down the task goes on.
void FocusTaskEvents::finishValue()
{
    if (m_depth == 0 && m_skipping == 0)
        m_complete = true;
}

// Marks what the container spoils by where it stands, then starts the count at 1 for the container
// itself. Under a name that is not read nothing is marked, so the task is not refused for it.
void FocusTaskEvents::containerInPlaceOfScalar()
{
    if (m_depth == 1 && m_field != other)
        m_state[m_field] = State::invalid;
    else if (m_depth == 3 && m_recordField != recordOther)
        m_recordState[m_recordField] = State::invalid;
    else if (m_depth == 2)
        m_recordsSound = false; // a completion that is not an object
    else if (m_depth == 0)
        m_notAnObject = true;
    m_skipping = 1;
}

void FocusTaskEvents::beginObject()
{
    // Only the nesting is counted: for an unread member holding [[1],{}], m_skipping goes 1, 2, 1,
    // 2, 1, 0.
    if (m_skipping) {
        ++m_skipping;
        return;
    }
    if (m_depth == 0) {
        m_depth = 1;
        m_field = other;
    } else if (m_depth == 2) {
        m_depth = 3;
        // Starting from the blank record and absent states keeps the previous completion's values
        // out of this one.
        m_record = blankRecord();
        for (State& s : m_recordState)
            s = State::absent;
        m_recordField = recordOther;
    } else {
        containerInPlaceOfScalar();
    }
}

void FocusTaskEvents::beginArray()
{
    if (m_skipping) {
        ++m_skipping;
        return;
    }
    if (m_depth == 1 && m_field == completions) {
        // A repeated name takes its last value: the list starts afresh.
        m_depth = 2;
        m_task.completions.clear();
        m_recordsSound = true;
    } else {
        containerInPlaceOfScalar();
    }
}

void FocusTaskEvents::endObject()
{
    if (m_skipping) {
        if (--m_skipping == 0)
            finishValue();
        return;
    }
    if (m_depth == 3) {
        finishRecord();
        m_depth = 2;
    } else if (m_depth == 1) {
        m_depth = 0;
        m_complete = true;
    }
}

void FocusTaskEvents::endArray()
{
    if (m_skipping) {
        if (--m_skipping == 0)
            finishValue();
        return;
    }
    if (m_depth == 2) {
        // One unsound completion makes the whole list invalid, and take then refuses the task. An
        // empty list is valid, as beginArray set m_recordsSound to true.
        m_state[completions] = m_recordsSound ? State::valid : State::invalid;
        m_depth = 1;
    }
}

void FocusTaskEvents::finishRecord()
{
    const auto present = [&](RecordField f) { return m_recordState[f] == State::valid; };
    const bool sound = present(recordID) && present(recordQueuedAt) && present(recordCompletedAt)
                       && present(recordDuration) && m_recordState[recordStartedAt] != State::invalid;
    if (!sound) {
        m_recordsSound = false;
        return;
    }
    // As in take: a startedAt given twice, the last time as null, leaves the earlier date in the
    // record.
    if (m_recordState[recordStartedAt] != State::valid)
        m_record.startedAt.reset();
    m_task.completions.push_back(m_record);
}

void FocusTaskEvents::key(std::string&& name)
{
    keyView(name);
}

void FocusTaskEvents::keyView(std::string_view name)
{
    if (m_skipping)
        return;
    // By length first: nine names are told apart with one comparison each.
    if (m_depth == 1) {
        const auto is = [&](std::string_view known, Field field) { return name == known ? field : other; };
        switch (name.size()) {
        case 2: m_field = is("id", id); break;
        case 5: m_field = is("title", title); break;
        case 8: m_field = is("queuedAt", queuedAt); break;
        case 9: m_field = is("createdAt", createdAt); break;
        case 11: m_field = is("completions", completions); break;
        case 12: m_field = is("sourceNoteID", sourceNoteID); break;
        case 14: m_field = is("firstStartedAt", firstStartedAt); break;
        case 15:
            // Both names have 15 letters, so the first letter decides which one to compare with.
            m_field = name[0] == 'a' ? is("accumulatedTime", accumulatedTime) : is("estimateMinutes", estimateMinutes);
            break;
        default: m_field = other;
        }
    } else if (m_depth == 3) {
        const auto is = [&](std::string_view known, RecordField field) { return name == known ? field : recordOther; };
        switch (name.size()) {
        case 2: m_recordField = is("id", recordID); break;
        case 8: m_recordField = name[0] == 'q' ? is("queuedAt", recordQueuedAt) : is("duration", recordDuration); break;
        case 9: m_recordField = is("startedAt", recordStartedAt); break;
        case 11: m_recordField = is("completedAt", recordCompletedAt); break;
        default: m_recordField = recordOther;
        }
    }
}

void FocusTaskEvents::null()
{
    scalar({.kind = Scalar::Kind::null});
}

void FocusTaskEvents::boolean(bool)
{
    // No member takes a boolean, so its value is dropped and the kind alone makes a read member
    // invalid.
    scalar({.kind = Scalar::Kind::boolean});
}

void FocusTaskEvents::integer(std::int64_t value)
{
    scalar({.kind = Scalar::Kind::integer, .integer = value});
}

void FocusTaskEvents::unsignedInteger(std::uint64_t value)
{
    scalar({.kind = Scalar::Kind::unsignedInteger, .unsignedInteger = value});
}

void FocusTaskEvents::number(double value)
{
    scalar({.kind = Scalar::Kind::number, .number = value});
}

void FocusTaskEvents::utf8(std::string&& text)
{
    utf8View(text);
}

void FocusTaskEvents::utf8View(std::string_view text)
{
    // The view need only last for this call: scalar converts the text before it returns.
    scalar({.kind = Scalar::Kind::text, .text = text});
}

std::optional<double> FocusTaskEvents::toDouble(const Scalar& value) const
{
    // Any number within a double's range, as json::toDouble reads it.
    double d;
    switch (value.kind) {
    case Scalar::Kind::integer: d = double(value.integer); break;
    case Scalar::Kind::unsignedInteger: d = double(value.unsignedInteger); break;
    case Scalar::Kind::number: d = value.number; break;
    default: return std::nullopt;
    }
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<Date> FocusTaskEvents::toDate(const Scalar& value) const
{
    if (value.kind == Scalar::Kind::text) {
        // Text counts as a date only in the form that allows ISO 8601; otherwise it makes the
        // member invalid. Numbers are taken as seconds whatever the form.
        if (m_dates != DateForm::secondsOrIso8601)
            return std::nullopt;
        return Date::parseIso8601(QString::fromUtf8(value.text.data(), qsizetype(value.text.size())));
    }
    if (const std::optional<double> seconds = toDouble(value))
        return Date(*seconds);
    return std::nullopt;
}

std::optional<QUuid> FocusTaskEvents::toUuid(const Scalar& value) const
{
    if (value.kind != Scalar::Kind::text)
        return std::nullopt;
    return parseUuid(value.text);
}

void FocusTaskEvents::scalar(const Scalar& value)
{
    if (m_skipping)
        return;
    const bool null = value.kind == Scalar::Kind::null;
    // Null is told apart first because the converters return nothing for it too, and an optional
    // member may be null but not invalid. On a bad value the field keeps what it held; the state
    // alone tells that it does not count.
    const auto set = [&](State& state, auto converted, auto&& assign) {
        if (null) {
            state = State::null;
        } else if (converted) {
            assign(*converted);
            state = State::valid;
        } else {
            state = State::invalid;
        }
    };
    if (m_depth == 0) {
        // A bare scalar is the whole value, so it ends at once and take refuses it.
        m_notAnObject = true;
        m_complete = true;
        return;
    }
    if (m_depth == 2) {
        m_recordsSound = false; // a completion that is not an object
        return;
    }
    if (m_depth == 3) {
        switch (m_recordField) {
        case recordID: set(m_recordState[recordID], toUuid(value), [&](const QUuid& v) { m_record.id = v; }); break;
        case recordQueuedAt:
            set(m_recordState[recordQueuedAt], toDate(value), [&](Date v) { m_record.queuedAt = v; });
            break;
        case recordStartedAt:
            set(m_recordState[recordStartedAt], toDate(value), [&](Date v) { m_record.startedAt = v; });
            break;
        case recordCompletedAt:
            set(m_recordState[recordCompletedAt], toDate(value), [&](Date v) { m_record.completedAt = v; });
            break;
        case recordDuration:
            set(m_recordState[recordDuration], toDouble(value), [&](double v) { m_record.duration = v; });
            break;
        case recordOther: break;
        }
        return;
    }
    switch (m_field) {
    case id: set(m_state[id], toUuid(value), [&](const QUuid& v) { m_task.id = v; }); break;
    // An empty text is a valid title here; refusing blank ones is left to FocusTask::isValid.
    case title: {
        std::optional<QString> text;
        if (value.kind == Scalar::Kind::text)
            text = QString::fromUtf8(value.text.data(), qsizetype(value.text.size()));
        set(m_state[title], std::move(text), [&](QString& v) { m_task.title = std::move(v); });
        break;
    }
    case createdAt: set(m_state[createdAt], toDate(value), [&](Date v) { m_task.createdAt = v; }); break;
    case queuedAt: set(m_state[queuedAt], toDate(value), [&](Date v) { m_task.queuedAt = v; }); break;
    case firstStartedAt: set(m_state[firstStartedAt], toDate(value), [&](Date v) { m_task.firstStartedAt = v; }); break;
    case accumulatedTime:
        set(m_state[accumulatedTime], toDouble(value), [&](double v) { m_task.accumulatedTime = v; });
        break;
    case estimateMinutes: {
        // An integer, or a number with no fraction within range, as json::toInt reads it.
        std::optional<qint64> minutes;
        // 25 and 25.0 both give 25, while 25.5 is invalid. The bounds for a double are minus 2 to
        // the 63rd, included, and 2 to the 63rd, left out, because qint64 ends one below it and
        // the cast would not fit. The range of 1 to 10,080 is checked in isValid, not here.
        if (value.kind == Scalar::Kind::integer)
            minutes = value.integer;
        else if (value.kind == Scalar::Kind::unsignedInteger
                 && value.unsignedInteger <= std::uint64_t(std::numeric_limits<qint64>::max()))
            minutes = qint64(value.unsignedInteger);
        else if (value.kind == Scalar::Kind::number && std::isfinite(value.number)
                 && std::trunc(value.number) == value.number && value.number >= -9.2233720368547758e18
                 && value.number < 9.2233720368547758e18)
            minutes = qint64(value.number);
        set(m_state[estimateMinutes], minutes, [&](qint64 v) { m_task.estimateMinutes = v; });
        break;
    }
    case completions:
        // Not a list: refused, and null stands for a missing one.
        m_state[completions] = null ? State::null : State::invalid;
        // Drops a list read earlier under the same name. Either state refuses the task unless a
        // later list replaces it.
        m_task.completions.clear();
        break;
    case sourceNoteID:
        set(m_state[sourceNoteID], toUuid(value), [&](const QUuid& v) { m_task.sourceNoteID = v; });
        break;
    case other: break;
    }
}

} // namespace velmo
