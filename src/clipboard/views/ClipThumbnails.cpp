#include "ClipThumbnails.h"

#include "clipboard/ClipboardImages.h"
#include "clipboard/ClipboardService.h"
#include "store/AppStore.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace velmo {

ClipThumbnails::ClipThumbnails(AppStore& store, QObject* parent) : QObject(parent), m_store(store)
{
    m_cache.setMaxCost(cacheBytes);
}

std::optional<QImage> ClipThumbnails::picture(const Clip& clip)
{
    if (!clip.imageFile)
        return QImage();
    const QString key = *clip.imageFile;
    if (const QImage* made = m_cache.object(key))
        return *made;
    if (m_jobs.contains(key))
        return std::nullopt;
    const std::optional<QByteArray> bytes = m_store.clips().imageBytes(clip);
    if (!bytes || bytes->isEmpty()) {
        m_cache.insert(key, new QImage, 1);
        return QImage();
    }
    // Decoded on a worker: a clip may hold a 40-megapixel picture. The job holds the bytes only
    // while it runs.
    using Watcher = QFutureWatcher<std::optional<QImage>>;
    auto* job = new Watcher(this);
    m_jobs.insert(key, job);
    const qsizetype size = bytes->size();
    connect(job, &Watcher::finished, this, [this, job, key, size] {
        const QImage made = job->result().value_or(QImage());
        job->deleteLater();
        // Decoding a large picture took tens of megabytes that are free again.
        ClipboardImages::releaseFreedMemory(size);
        m_jobs.remove(key);
        m_cache.insert(key, new QImage(made), std::max<qsizetype>(made.sizeInBytes(), 1));
        Q_EMIT ready(key);
    });
    job->setFuture(QtConcurrent::run(&ClipboardImages::thumbnail, *bytes, side, ClipboardService::maximumPixels));
    return std::nullopt;
}

} // namespace velmo

#include "moc_ClipThumbnails.cpp"
