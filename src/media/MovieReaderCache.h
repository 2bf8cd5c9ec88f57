#pragma once

#include "MovieReader.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace velmo {

// Movie readers kept open between the users of one unchanged movie. Opening a long fragmented
// movie reads the header of every fragment (an hour's take has thousands: most of a second);
// the Studio preview makes a new player item for every edit and a still for every pick, and
// no edit changes the source movies, so a user gives its reader back when it is done and the
// next one takes it instead of reading the same headers again. A reader is handed out again
// only for the same file still unchanged (the same file, size and modification time as when
// it was opened), and to one holder at a time, rewound to stand as a reader just opened does.
// Thread-safe.
class MovieReaderCache {
public:
    // Opens a reader; may give none (the movie holds no stream of that kind), which is kept
    // and handed out again too.
    using Opener = std::function<std::unique_ptr<MovieReader>()>;

    // A reader taken from a cache, or opened for it when none was kept: given back when the
    // lease goes. A lease without a cache simply owns its reader.
    class Lease {
    public:
        Lease() = default;
        explicit Lease(std::unique_ptr<MovieReader> reader);
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease();

        MovieReader* get() const { return m_reader.get(); }
        MovieReader* operator->() const { return m_reader.get(); }
        MovieReader& operator*() const { return *m_reader; }
        explicit operator bool() const { return m_reader != nullptr; }
        // Whether an earlier holder opened it.
        bool reused() const { return m_reused; }

    private:
        friend class MovieReaderCache;
        struct Identity {
            QString path;
            QString kind;
            // The file as it was when the reader opened it.
            quint64 device = 0;
            quint64 inode = 0;
            qint64 size = -1;
            qint64 modified = 0; // nanoseconds
            bool operator==(const Identity&) const = default;
        };
        void giveBack();

        MovieReaderCache* m_cache = nullptr;
        quint64 m_generation = 0;
        Identity m_identity;
        std::unique_ptr<MovieReader> m_reader;
        bool m_reused = false;
    };

    // Keeps at most `capacity` readers, the ones given back last.
    explicit MovieReaderCache(int capacity = 4);
    // Every lease of it is gone by then.
    ~MovieReaderCache();
    MovieReaderCache(const MovieReaderCache&) = delete;
    MovieReaderCache& operator=(const MovieReaderCache&) = delete;

    // The reader of the movie at `path` for `kind` (the caller's name for what it reads and
    // how: a picture reader of two decoder threads is not a sound reader): a kept one of the
    // unchanged file, else one `open` makes. What `open` throws is thrown.
    Lease take(const QString& path, const QString& kind, const Opener& open);
    // Takes through `cache` when there is one; otherwise opens a reader of one's own.
    static Lease take(MovieReaderCache* cache, const QString& path, const QString& kind, const Opener& open);
    // Closes every kept reader; readers held now are closed when given back, not kept.
    void clear();
    // How many readers are kept now.
    int kept() const;

private:
    struct Kept {
        Lease::Identity identity;
        std::unique_ptr<MovieReader> reader;
    };
    void keep(quint64 generation, Lease::Identity identity, std::unique_ptr<MovieReader> reader);

    const int m_capacity;
    mutable std::mutex m_lock;
    quint64 m_generation = 0;
    std::vector<Kept> m_kept; // the oldest first
};

} // namespace velmo
