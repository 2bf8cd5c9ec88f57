#include "MovieReaderCache.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace velmo {

namespace {

// What the file at `path` is now; a size of -1 when there is none.
void stamp(const QString& path, quint64& device, quint64& inode, qint64& size, qint64& modified)
{
    struct stat info {};
    // A link is its own file here, as the reader opens it: never what it leads to.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        device = inode = 0;
        size = -1;
        modified = 0;
        return;
    }
    device = quint64(info.st_dev);
    inode = quint64(info.st_ino);
    size = qint64(info.st_size);
    modified = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + qint64(info.st_mtim.tv_nsec);
}

} // namespace

MovieReaderCache::Lease::Lease(std::unique_ptr<MovieReader> reader) : m_reader(std::move(reader)) {}

MovieReaderCache::Lease::Lease(Lease&& other) noexcept
    : m_cache(std::exchange(other.m_cache, nullptr))
    , m_generation(other.m_generation)
    , m_identity(std::move(other.m_identity))
    , m_reader(std::move(other.m_reader))
    , m_reused(other.m_reused)
{}

MovieReaderCache::Lease& MovieReaderCache::Lease::operator=(Lease&& other) noexcept
{
    if (this != &other) {
        giveBack();
        m_cache = std::exchange(other.m_cache, nullptr);
        m_generation = other.m_generation;
        m_identity = std::move(other.m_identity);
        m_reader = std::move(other.m_reader);
        m_reused = other.m_reused;
    }
    return *this;
}

MovieReaderCache::Lease::~Lease()
{
    giveBack();
}

void MovieReaderCache::Lease::giveBack()
{
    if (MovieReaderCache* cache = std::exchange(m_cache, nullptr))
        cache->keep(m_generation, std::move(m_identity), std::move(m_reader));
    m_reader.reset();
}

MovieReaderCache::MovieReaderCache(int capacity) : m_capacity(std::max(capacity, 1)) {}

MovieReaderCache::~MovieReaderCache() = default;

MovieReaderCache::Lease MovieReaderCache::take(const QString& path, const QString& kind, const Opener& open)
{
    Lease lease;
    lease.m_identity.path = path;
    lease.m_identity.kind = kind;
    Lease::Identity& id = lease.m_identity;
    std::vector<Kept> dropped; // closed outside the lock
    stamp(path, id.device, id.inode, id.size, id.modified);
    {
        std::lock_guard guard(m_lock);
        lease.m_generation = m_generation;
        // The newest kept reader of that file unchanged; kept ones of an older form of it go.
        for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
            if (it->identity == id) {
                lease.m_reader = std::move(it->reader);
                lease.m_reused = true;
                m_kept.erase(std::next(it).base());
                break;
            }
        }
        // Readers of an older form of the file are of no more use.
        for (auto it = m_kept.begin(); it != m_kept.end();) {
            const Lease::Identity& k = it->identity;
            if (k.path == path
                && (k.device != id.device || k.inode != id.inode || k.size != id.size || k.modified != id.modified)) {
                dropped.push_back(std::move(*it));
                it = m_kept.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Opened or rewound outside the lock: another user's reader may be handed out meanwhile.
    if (!lease.m_reused)
        lease.m_reader = open();
    else if (lease.m_reader)
        lease.m_reader->rewind();
    lease.m_cache = this;
    return lease;
}

MovieReaderCache::Lease MovieReaderCache::take(MovieReaderCache* cache, const QString& path, const QString& kind,
                                               const Opener& open)
{
    if (cache)
        return cache->take(path, kind, open);
    return Lease(open());
}

void MovieReaderCache::keep(quint64 generation, Lease::Identity identity, std::unique_ptr<MovieReader> reader)
{
    std::vector<Kept> dropped; // closed outside the lock, as is a reader not kept
    {
        std::lock_guard guard(m_lock);
        if (generation != m_generation || identity.size < 0)
            return; // cleared since it was taken, or no file was there: closed below
        m_kept.push_back({std::move(identity), std::move(reader)});
        while (int(m_kept.size()) > m_capacity) {
            dropped.push_back(std::move(m_kept.front()));
            m_kept.erase(m_kept.begin());
        }
    }
}

void MovieReaderCache::clear()
{
    std::vector<Kept> dropped;
    {
        std::lock_guard guard(m_lock);
        ++m_generation;
        dropped.swap(m_kept);
    }
}

int MovieReaderCache::kept() const
{
    std::lock_guard guard(m_lock);
    return int(m_kept.size());
}

} // namespace velmo
