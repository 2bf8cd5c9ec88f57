#pragma once

#include "FocusTask.h"

#include "common/JsonParser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmo {

// Builds one task from the parser's events for it, without a tree: the record readFocusTask
// makes from the same value's tree, and the same refusals (a missing, null or mistyped
// required key; a mistyped optional one; a repeated name takes its last value; other names
// are passed over). Sixty thousand open tasks are read before a large workspace's first
// window, where a tree for each cost more than the record.
class FocusTaskEvents final : public json::JsonEvents {
public:
    explicit FocusTaskEvents(DateForm dates);

    // Whether the value has ended; take() then gives its task.
    bool complete() const { return m_complete; }
    // The task, ready for the next value. Throws JsonError for a value readFocusTask refuses.
    FocusTask take();

    void beginObject() override;
    void endObject() override;
    void beginArray() override;
    void endArray() override;
    void key(std::string&& name) override;
    void keyView(std::string_view name) override;
    void null() override;
    void boolean(bool value) override;
    void integer(std::int64_t value) override;
    void unsignedInteger(std::uint64_t value) override;
    void number(double value) override;
    void utf8(std::string&& text) override;
    void utf8View(std::string_view text) override;

private:
    // What a member's last value was.
    enum class State : std::uint8_t { absent, null, valid, invalid };

    // The members read, as numbered here, in the task and in a completion.
    enum Field : std::uint8_t {
        id,
        title,
        createdAt,
        queuedAt,
        firstStartedAt,
        accumulatedTime,
        estimateMinutes,
        completions,
        sourceNoteID,
        fieldCount,
        other = fieldCount
    };
    enum RecordField : std::uint8_t {
        recordID,
        recordQueuedAt,
        recordStartedAt,
        recordCompletedAt,
        recordDuration,
        recordFieldCount,
        recordOther = recordFieldCount
    };

    // A scalar for the member being read.
    struct Scalar {
        enum class Kind { null, boolean, integer, unsignedInteger, number, text } kind = Kind::null;
        std::int64_t integer = 0;
        std::uint64_t unsignedInteger = 0;
        double number = 0;
        std::string_view text = {};
    };
    void scalar(const Scalar& value);
    // A container where only a scalar may stand (or that no member reads): passed over.
    void containerInPlaceOfScalar();
    void finishRecord();
    void finishValue();

    std::optional<double> toDouble(const Scalar& value) const;
    std::optional<Date> toDate(const Scalar& value) const;
    std::optional<QUuid> toUuid(const Scalar& value) const;

    const DateForm m_dates;
    // Containers open inside the task: 0 before it, 1 in the task's object, 2 in the list of
    // completions, 3 in a completion.
    int m_depth = 0;
    // Containers being passed over, however deep.
    int m_skipping = 0;
    bool m_complete = false;
    bool m_notAnObject = false;
    Field m_field = other;
    RecordField m_recordField = recordOther;

    State m_state[fieldCount] = {};
    FocusTask m_task;
    // The completion being read, and whether every completion read so far was sound.
    State m_recordState[recordFieldCount] = {};
    CompletionRecord m_record;
    bool m_recordsSound = true;
};

} // namespace velmo
