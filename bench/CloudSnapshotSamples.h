/*
 * Builds synthetic workspaces whose texts are computed from item indexes, so the same arguments
 * give the same texts on each run. The larger builder starts from the general one with one-word
 * note bodies, measures its encoding, then pads the notes.
 */
#pragma once

// Cloud snapshots of a given size for the cloud benchmarks.
#include "WorkspaceSamples.h"

#include "cloud/VelmoCloudSnapshot.h"

namespace velmo::test {

inline QString benchWords(int i, int count)
{
    // Index 1 gives word7, word20, word33; the modulus keeps the numbers within 0 to 996.
    QString text;
    for (int w = 0; w < count; ++w)
        text += QStringLiteral("word%1 ").arg((i * 7 + w * 13) % 997);
    return text.trimmed();
}

// `items` items: 40 % open tasks, 30 % completed, 25 % notes, 5 % deleted; note bodies of
// `bodyWords` words.
inline VelmoCloudSnapshot makeSnapshot(int items, int bodyWords)
{
    VelmoCloudSnapshot s;
    SyncedWorkspace& w = s.workspace;
    const int open = items * 40 / 100;
    const int completed = items * 30 / 100;
    const int notes = items * 25 / 100;
    // Takes what integer division drops, so the four counts add up to `items`: 200 gives 80, 60,
    // 50 and 10.
    const int deleted = items - open - completed - notes;
    for (int i = 0; i < notes; ++i)
        w.notes.push_back(sampleNote(benchWords(i, 3), benchWords(i, bodyWords), sampleTime + i));
    for (int i = 0; i < open; ++i) {
        w.tasks.push_back(sampleTask(benchWords(i, 4), sampleTime + i));
        // Notes must be built first, because the tasks take their ids.
        if (i < notes)
            w.tasks.back().sourceNoteID = w.notes[size_t(i)].id;
    }
    for (int i = 0; i < completed; ++i)
        w.completedTasks.push_back(sampleCompletedTask(benchWords(i, 5), sampleTime + i));
    for (int i = 0; i < deleted; ++i)
        w.deletedItems.push_back(i % 2 ? deletedTask(sampleTask(benchWords(i, 4)))
                                       : deletedNote(sampleNote(benchWords(i, 3))));
    // Needs an open task, so `items` must be at least 3.
    w.pinnedTaskID = w.tasks.front().id;
    w.taskPinEnabled = true;
    return s;
}

// The largest note bodies that keep a 20,000-item snapshot within 5 MiB.
inline VelmoCloudSnapshot makeFiveMiBSnapshot()
{
    VelmoCloudSnapshot s = makeSnapshot(20000, 1);
    const qint64 spare = VelmoCloudSnapshot::maximumEncodedSize - s.encoded().size();
    // Rounds down, so the padding never exceeds the spare room.
    const qint64 perNote = spare / qint64(s.workspace.notes.size());
    for (Note& note : s.workspace.notes)
        note.body += QString(qsizetype(perNote), QLatin1Char('x'));
    return s;
}

} // namespace velmo::test
