/*
 * Builds a whole workspace in memory and then streams it through the store's own JSON writer into
 * one state file, with the clip pictures saved beside it as PNG files. The entry point makes the
 * notes first, because open tasks link to them by id, then the tasks, the completed history, the
 * clips and the deleted items, and finally gathers them all into one content object for the store
 * to serialise. The helpers share one random generator, so adding, dropping or moving a single
 * draw changes the content made after it. Dates count back from the clock time read when writing
 * begins.
 */
#pragma once

// A workspace as a user who has kept Velmo for years has one, written into a data folder by
// the store's own writer: open tasks with varied titles (some estimated, some started, some
// restored with their earlier completions), completed tasks with their history, notes of
// every length with their rich text, a clipboard history of texts, links, files and pictures
// (the pictures as PNG files of "clipboard-images"), and a few recently deleted items.
// Everything is drawn from a seeded generator, so two runs write the same bytes. With the
// default shape the state file is about 200 MB.
#include "common/JsonTextWriter.h"
#include "store/AppStore.h"
#include "store/SavedState.h"
#include "text/RtfDocument.h"
#include "text/RtfWriter.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace velmo::bench {

// Sets how many records are made and how long the notes are. A count of zero leaves that list
// empty, but a negative one must not be passed, since counts are cast to size_t to reserve memory.
// The median must be above zero because its logarithm is taken.
struct WorkspaceShape {
    // Spread evenly over the four years: 126,144,000 s / 60,000 puts one task about every 35
    // minutes.
    int openTasks = 60000;
    int completedTasks = 40000;
    int notes = 650;
    // Clips are four minutes apart whatever their number, so 700 of them reach back just under two
    // days, not four years.
    int clips = 700;
    // The median length of a note's text; lengths spread around it from a few lines to
    // about a megabyte, so that the notes hold most of the file, as they do for a writer.
    int medianNoteCharacters = 64000;
};

class RealisticWorkspaceWriter {
public:
    // The seed fixes the sequence of draws. A second write() on the same object carries on from
    // where the generator stopped, so it makes different content; use a new object to start the
    // sequence again.
    explicit RealisticWorkspaceWriter(const WorkspaceShape& shape, unsigned seed = 20240611)
        : m_shape(shape)
        , m_random(seed)
    {}

    // Writes "state.json" and the clip pictures into `folder` (made when missing). Returns
    // the state file's size in bytes, or -1 when it could not be written.
    qint64 write(const QString& folder)
    {
        // mkpath creates missing parents too, so this one call also makes `folder` itself.
        QDir().mkpath(folder + QStringLiteral("/clipboard-images"));
        // Read once and passed down, so that every age and every cap on a date is measured from
        // the same instant.
        const double now = double(QDateTime::currentSecsSinceEpoch());
        // Years of work: the oldest records are four years old.
        const double start = now - 4 * 365 * 86400.0;

        std::vector<Note> notes;
        notes.reserve(size_t(m_shape.notes));
        // Note i is dated i steps after the start. With 650 notes a step is about 2.25 days, and
        // the last note falls one step before now.
        for (int i = 0; i < m_shape.notes; ++i)
            notes.push_back(note(start + (now - start) * i / std::max(1, m_shape.notes)));
        // The loop made the oldest note first; this puts the latest first, which is the one
        // selected further down.
        std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.modifiedAt > b.modifiedAt; });

        std::vector<FocusTask> tasks;
        tasks.reserve(size_t(m_shape.openTasks));
        for (int i = 0; i < m_shape.openTasks; ++i)
            tasks.push_back(openTask(start + (now - start) * i / std::max(1, m_shape.openTasks), notes, now));
        std::vector<FocusTask> completed;
        completed.reserve(size_t(m_shape.completedTasks));
        for (int i = 0; i < m_shape.completedTasks; ++i)
            completed.push_back(completedTask(start + (now - start) * i / std::max(1, m_shape.completedTasks), now));
        // The history lists the latest completion first, as completing a task puts it there.
        std::reverse(completed.begin(), completed.end());

        // The two lists run in parallel: entry i of the second belongs to clip i and is empty
        // unless that clip is a picture. Both must grow in every round of the loop.
        std::vector<Clip> clips;
        std::vector<std::optional<QString>> imageFilenames;
        for (int i = 0; i < m_shape.clips; ++i) {
            // Already newest first: clip 0 is 30 s old, clip 1 is 270 s old, and so on.
            Clip made = clip(now - 240.0 * i - 30, i);
            std::optional<QString> filename;
            if (made.kind == ClipKind::image) {
                // The picture goes to disk here, and its name is recorded both in the clip and in
                // the parallel list.
                filename = writePicture(folder + QStringLiteral("/clipboard-images"));
                made.imageFile = filename;
            }
            clips.push_back(std::move(made));
            imageFilenames.push_back(filename);
        }

        std::vector<RecoveredItem> deleted;
        for (int i = 0; i < 12; ++i) {
            RecoveredItem item;
            // Items were deleted one to twelve days ago, while their contents date from at least
            // 30 days back, so nothing is deleted before it existed.
            item.deletedAt = Date(now - 86400.0 * (i + 1));
            item.index = i;
            // Indexes 0, 3, 6 and 9 hold notes and the other eight hold tasks. The item takes the
            // id of what it holds.
            if (i % 3 == 0) {
                item.note = note(now - 86400.0 * (40 + i));
                item.id = item.note->id;
            } else {
                item.task = openTask(now - 86400.0 * (30 + i), notes, now);
                item.id = item.task->id;
            }
            deleted.push_back(std::move(item));
        }

        Settings settings;
        settings.onboardingVersion = 1; // the dashboard opens, not the guide
        const std::vector<Idea> ideas;
        const SavedWorkspace workspace;
        const QString writingText;
        // Must follow the sort, so that front() is the latest note. The check matters because
        // front() on an empty vector is undefined.
        const std::optional<QUuid> selected = notes.empty() ? std::nullopt : std::optional(notes.front().id);
        // Index 3 needs at least four tasks; with fewer, nothing is pinned.
        const std::optional<QUuid> pinned = tasks.size() > 3 ? std::optional(tasks[3].id) : std::nullopt;
        // The values are matched by position. Several share a type, such as the open and completed
        // tasks or the pinned and selected ids, so swapping two of them would still compile and
        // write the wrong data.
        const SavedStateContent content{tasks,    ideas,        completed, clips,        imageFilenames,
                                        settings, std::nullopt, pinned,    std::nullopt, writingText,
                                        notes,    selected,     workspace, deleted};
        const QString path = folder + QStringLiteral("/state.json");
        QFile file(path);
        // An earlier state file is replaced. On failure the pictures have already been written and
        // stay in the folder.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return -1;
        // The lambda holds `file` by reference and writes each chunk to it as it arrives, so the
        // file must stay open until the writer has finished.
        JsonTextWriter writer([&](const char* data, size_t size) { file.write(data, qint64(size)); });
        // The namespace is needed: inside this class a plain write would find the member function
        // and hide the store's.
        velmo::write(writer, content);
        writer.finish();
        // Closing flushes what QFile still buffers, so the size read from disk below is the full
        // one.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return QFileInfo(path).size();
    }

private:
    // Both ends are included, and `low` must not be above `high`. Callers that compute a bound
    // have to make sure of that.
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    // N is deduced from the array, so words can be added without updating a count. An entry listed
    // twice is drawn twice as often.
    template <size_t N>
    QString pick(const char* const (&words)[N])
    {
        return QString::fromUtf8(words[size_t(uniform(0, int(N) - 1))]);
    }

    QString title()
    {
        static const char* const verbs[] = {"Call",     "Email",    "Review",   "Draft",    "Fix",          "Plan",
                                            "Book",     "Prepare",  "Send",     "Update",   "Check",        "Write",
                                            "Read",     "Pay",      "Order",    "Clean up", "Follow up on", "Ask about",
                                            "Finish",   "Schedule", "Refactor", "Test",     "Renew",        "Cancel",
                                            "Organise", "Sketch",   "Reply to", "Submit"};
        static const char* const things[] = {"the quarterly budget",
                                             "Dana's pull request",
                                             "flight to Lisbon",
                                             "dentist appointment",
                                             "release notes",
                                             "the onboarding deck",
                                             "invoice #4471",
                                             "the garden shed",
                                             "passport renewal",
                                             "team retrospective",
                                             "tax return",
                                             "the login timeout on staging",
                                             "Mika's birthday present",
                                             "conference talk abstract",
                                             "car insurance",
                                             "the grant proposal",
                                             "kitchen tiles",
                                             "server certificates",
                                             "Kaffee mit Jürgen",
                                             "réunion de lundi",
                                             "the API migration guide",
                                             "school forms",
                                             "the heating bill",
                                             "photos from the trip",
                                             "chapter 3 revisions",
                                             "the design system tokens",
                                             "backup drive"};
        static const char* const tails[] = {"",
                                            "",
                                            "",
                                            " before Friday",
                                            " for the Berlin office",
                                            " (again)",
                                            " and send the summary to the whole team",
                                            " — see notes from Tuesday",
                                            " by end of month",
                                            " with the numbers from last year's report",
                                            " 📎",
                                            " ASAP",
                                            " after the standup",
                                            " if Sam hasn't already",
                                            ", then update the tracker and close the two related tickets"};
        QString t = pick(verbs) + QLatin1Char(' ') + pick(things) + pick(tails);
        // One title in five ends with a number from 100 to 99999.
        if (chance(0.2))
            t += QStringLiteral(" #%1").arg(uniform(100, 99999));
        return t;
    }

    QString sentence()
    {
        static const char* const openings[] = {"We agreed that", "Next time,",
                                               "Remember:",      "The client asked whether",
                                               "It turns out",   "According to the last review,",
                                               "Note to self:",  "In short,",
                                               "Open question:", "Ideally"};
        static const char* const middles[] = {"the schedule slips by two weeks",
                                              "the numbers need a second look",
                                              "nobody owns the migration yet",
                                              "the prototype felt slow on older laptops",
                                              "we should keep the old export for a while",
                                              "the budget covers travel",
                                              "the draft reads better without the second chapter",
                                              "café prices went up again",
                                              "the tests fail only on Mondays",
                                              "the new hire starts on the 3rd",
                                              "the interview went well"};
        // Each ending brings its own punctuation and spacing, so it is joined without a space. The
        // plain full stop fills three of the eight places and so ends three sentences in eight.
        static const char* const endings[] = {".",
                                              ".",
                                              ".",
                                              "!",
                                              "?",
                                              " — worth raising at the next meeting.",
                                              ", which surprised everyone.",
                                              " (details in the shared folder)."};
        return pick(openings) + QLatin1Char(' ') + pick(middles) + pick(endings);
    }

    // The logarithm of the median is the centre of the underlying normal distribution, which makes
    // half the lengths fall below it. With 64,000 and a spread of 1.0, about two thirds lie
    // between 64,000 / e and 64,000 * e, roughly 23,500 to 174,000. The clamp cuts off the rare
    // extremes.
    double noteLength()
    {
        // Log-normal around the median: most notes are a few pages, some a few lines, a few long.
        std::lognormal_distribution<double> spread(std::log(double(m_shape.medianNoteCharacters)), 1.0);
        return std::clamp(spread(m_random), 40.0, 1'000'000.0);
    }

    // Builds one rich document and derives both the plain and the rich body from it, so the two
    // hold the same text.
    Note note(double modifiedAt)
    {
        Note n;
        // A target, not an exact length: paragraphs are added whole until their total reaches it,
        // and the heading is not counted.
        const int length = int(noteLength());
        RtfDocument document;
        qsizetype characters = 0;
        {
            RtfParagraph heading;
            heading.runs.push_back({title(), {18, RtfWeight::semibold}});
            heading.markFormat = {18, RtfWeight::semibold};
            document.paragraphs.push_back(std::move(heading));
        }
        while (true) {
            RtfParagraph paragraph;
            paragraph.markFormat = {13, RtfWeight::regular};
            QString text;
            // About one paragraph in seven is a checklist item, ticked or open with equal odds.
            if (chance(0.15)) {
                text = (chance(0.5) ? QStringLiteral("☐ ") : QStringLiteral("☑ ")) + title();
            } else {
                const int sentences = uniform(1, 7);
                for (int s = 0; s < sentences; ++s)
                    text += (s ? QStringLiteral(" ") : QString()) + sentence();
            }
            // One paragraph in ten starts with 20 bold characters. A text no longer than that goes
            // wholly into the bold run and leaves the second run empty.
            if (chance(0.1)) {
                paragraph.runs.push_back({text.left(20), {13, RtfWeight::bold}});
                paragraph.runs.push_back({text.mid(20), {13, RtfWeight::regular}});
            } else {
                paragraph.runs.push_back({text, {13, RtfWeight::regular}});
            }
            // The extra one stands for the paragraph break.
            characters += text.size() + 1;
            document.paragraphs.push_back(std::move(paragraph));
            // The heading counts here, so a note has at least two paragraphs below it. With a
            // target of 40 and a first paragraph of 60 characters, the loop still goes round once
            // more.
            if (document.paragraphs.size() > 2 && characters >= length)
                break;
        }
        n.body = document.plainText();
        n.richBody = RtfWriter::write(document);
        n.title = chance(0.3) ? QString() : document.paragraphs.front().text();
        n.createdAt = Date(modifiedAt - uniform(0, 86400 * 90));
        n.modifiedAt = Date(modifiedAt);
        return n;
    }

    FocusTask openTask(double createdAt, const std::vector<Note>& notes, double now)
    {
        FocusTask task = FocusTask::make(title(), Date(createdAt));
        task.queuedAt = Date(createdAt + uniform(0, 3600));
        // Estimates are multiples of five, from 5 to 120 minutes.
        if (chance(0.3))
            task.estimateMinutes = qint64(uniform(1, 24) * 5);
        if (chance(0.25)) {
            // Capped at now, since a task made an hour ago could otherwise start up to a week in
            // the future.
            task.firstStartedAt = Date(std::min(now, createdAt + uniform(60, 86400 * 7)));
            task.accumulatedTime = uniform(30, 4 * 3600) + 0.25 * uniform(0, 3);
        }
        // Has to come after the block above: that block assigns the accumulated time, whereas
        // completeInto adds to it, so the reverse order would lose the time of the completions.
        if (chance(0.05))
            completeInto(task, createdAt, uniform(1, 3), now); // restored after being done before
        // The empty check comes first because the index draw would otherwise get the range 0 to
        // -1.
        if (!notes.empty() && chance(0.08))
            task.sourceNoteID = notes[size_t(uniform(0, int(notes.size()) - 1))].id;
        return task;
    }

    FocusTask completedTask(double createdAt, double now)
    {
        FocusTask task = FocusTask::make(title(), Date(createdAt));
        task.queuedAt = Date(createdAt + uniform(0, 600));
        if (chance(0.4))
            task.estimateMinutes = qint64(uniform(1, 24) * 5);
        task.firstStartedAt = Date(createdAt + uniform(60, 86400));
        // Most were done once; some were restored and done again.
        completeInto(task, createdAt, chance(0.85) ? 1 : uniform(2, 4), now);
        return task;
    }

    // Completions between `from` and `now`, a few days apart at most.
    void completeInto(FocusTask& task, double from, int times, double now)
    {
        // Starts at least a day back, so that even a task made minutes ago has room for a
        // completion in the past.
        double at = std::min(from, now - 86400);
        for (int i = 0; i < times; ++i) {
            CompletionRecord record;
            record.queuedAt = Date(at);
            // The cap keeps each record in order: queued, started, completed, and all at least a
            // minute before now. Once the cap is reached, further records have their times at that
            // same instant.
            const double done = std::min(now - 60, at + uniform(600, 86400 * 3));
            if (chance(0.9))
                record.startedAt = Date(std::min(done, at + uniform(10, 3600)));
            // The next record is queued at the moment this one was completed.
            at = done;
            record.completedAt = Date(done);
            record.duration = uniform(60, 3 * 3600) + 0.5 * uniform(0, 1);
            // Keeps the task's total in step with the records appended to it.
            task.accumulatedTime += record.duration;
            task.completions.push_back(record);
        }
    }

    Clip clip(double copiedAt, int index)
    {
        static const char* const apps[] = {"Firefox", "Terminal",    "Text Editor", "LibreOffice Writer",
                                           "Slack",   "Thunderbird", "Files",       "GIMP"};
        Clip c;
        c.copiedAt = Date(copiedAt);
        c.source = pick(apps);
        // Turns "Text Editor" into "text-editor".
        c.sourceBundleID = c.source.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
        c.pinned = index % 3 == 0; // a third pinned, so that all 700 are kept
        // Out of 100 values, 0 to 11 give a picture, 12 to 21 a link, 22 to 25 files and the
        // remaining 74 a text. A picture clip leaves here without its file, which write() adds.
        const int kind = uniform(0, 99);
        if (kind < 12) {
            c.kind = ClipKind::image;
        } else if (kind < 22) {
            c.kind = ClipKind::link;
            c.text = QStringLiteral("https://example.org/projects/%1/issues/%2?tab=comments")
                         .arg(uniform(1, 400))
                         .arg(uniform(1, 9999));
        } else if (kind < 26) {
            c.kind = ClipKind::files;
            // The count is drawn once, in the initialiser; a draw in the condition would be
            // repeated every round.
            for (int f = uniform(1, 4); f > 0; --f)
                c.fileURLs << QStringLiteral("file:///home/user/Documents/report-%1.pdf").arg(uniform(1, 999));
        } else {
            c.kind = ClipKind::text;
            // From a word to a long passage.
            const int length =
                int(std::clamp(std::lognormal_distribution<double>(std::log(300.0), 1.6)(m_random), 3.0, 200000.0));
            // Overshoots by up to a sentence and is then cut to the exact length, so a text may
            // end in the middle of a word.
            while (c.text.size() < length)
                c.text += sentence() + (chance(0.2) ? QStringLiteral("\n") : QStringLiteral(" "));
            c.text.truncate(length);
        }
        return c;
    }

    // A screenshot-like picture: panels, lines of "text" and some noise, so that it
    // compresses as screenshots do.
    QString writePicture(const QString& folder)
    {
        const int width = uniform(200, 1600);
        const int height = uniform(120, 1000);
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(uniform(0, 359), 20, 240));
        {
            // The inner braces end the painter before the pixels are set and the image is saved.
            QPainter painter(&image);
            // Even the smallest picture, 200 by 120, gives valid ranges here: 20 to 100 and 10 to
            // 60. Panels may run past the edge, where the painter clips them.
            for (int i = uniform(2, 8); i > 0; --i)
                painter.fillRect(uniform(0, width), uniform(0, height), uniform(20, width / 2), uniform(10, height / 2),
                                 QColor::fromHsv(uniform(0, 359), uniform(20, 200), uniform(120, 255)));
            painter.setPen(Qt::black);
            for (int y = 10; y < height; y += 14)
                painter.drawLine(8, y, uniform(20, width - 8), y);
        }
        // Noise on one pixel in fifty at most: 480 draws for the smallest picture, 32,000 for the
        // largest. The bounds stop at width - 1 and height - 1 because setPixel needs a position
        // inside the image.
        for (int i = width * height / 50; i > 0; --i)
            image.setPixel(uniform(0, width - 1), uniform(0, height - 1), qRgb(uniform(0, 255), uniform(0, 255), 0));
        // Encoded in memory first, because the file name is computed from the PNG bytes.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QString name = StoreFiles::imageFilename(png);
        QFile file(folder + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(png);
        // The bare name without the folder, as the clip stores it.
        return name;
    }

    WorkspaceShape m_shape;
    std::mt19937 m_random;
};

} // namespace velmo::bench
