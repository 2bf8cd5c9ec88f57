// Clipboard history operations.
#include "ClipStore.h"

#include "AppStore.h"

#include <QUrl>

#include <algorithm>

namespace velmo {

namespace {

// Hashes exactly what Clip::hasSamePayload compares, so equal payloads share a bucket.
size_t payloadHash(const Clip& clip)
{
    // Clips in the store have their image named; the name stands for the bytes.
    const size_t image = clip.imageFile ? qHash(*clip.imageFile) : 0x9e3779b9u;
    return qHashMulti(0, int(clip.kind), clip.text, image, clip.fileURLs);
}

// The last component of a URL's path, as a file manager would name the item.
QString lastPathComponent(const QUrl& url)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path == QLatin1String("/"))
        return path;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

namespace {

// The rule as a test of each clip in list order; `keptUnpinned` counts the unpinned clips kept
// so far (outside the test: algorithms copy their predicate).
auto expiryRule(qint64 expiryDays, Date now, int maximumUnpinned, int& keptUnpinned)
{
    return [expiryDays, now, maximumUnpinned, &keptUnpinned](const Clip& clip) {
        if (clip.pinned)
            return false;
        if (expiryDays >= 1 && now - clip.copiedAt > double(expiryDays) * 86400.0)
            return true;
        return ++keptUnpinned > maximumUnpinned;
    };
}

// Drops unpinned clips older than the expiry and those beyond the newest ones kept; whether any
// went.
bool dropExpiredClips(std::vector<Clip>& clips, qint64 expiryDays, Date now, int maximumUnpinned)
{
    const auto before = clips.size();
    int keptUnpinned = 0;
    std::erase_if(clips, expiryRule(expiryDays, now, maximumUnpinned, keptUnpinned));
    return clips.size() != before;
}

} // namespace

ClipStore::ClipStore(AppStore& store) : m_store(store) {}

const std::vector<Clip>& ClipStore::list() const
{
    m_store.finishReading();
    return m_store.m_clips;
}

void ClipStore::trim()
{
    const qint64 expiryDays = m_store.m_settings.clipboardExpiryDays;
    const Date now = m_store.m_clock();
    // Read first: the list is taken for a change (copied away from a save) only when a clip goes.
    const std::vector<Clip>& clips = m_store.m_clips;
    int keptUnpinned = 0;
    if (std::none_of(clips.begin(), clips.end(),
                     expiryRule(expiryDays, now, AppStore::maximumUnpinnedClips, keptUnpinned)))
        return;
    dropExpiredClips(m_store.m_clips.edit(), expiryDays, now, AppStore::maximumUnpinnedClips);
    m_store.clipsDidChange();
}

void ClipStore::add(Clip clip)
{
    m_store.finishReading();
    m_store.nameImage(clip);
    std::vector<Clip>& clips = m_store.m_clips.edit();
    const auto same = std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.hasSamePayload(clip); });
    if (same != clips.end()) {
        // Copying the same content again moves it to the top under its old identity and pin.
        clip.id = same->id;
        clip.pinned = clip.pinned || same->pinned;
        clips.erase(same);
    }
    clips.insert(clips.begin(), std::move(clip));
    dropExpiredClips(clips, m_store.m_settings.clipboardExpiryDays, m_store.m_clock(), AppStore::maximumUnpinnedClips);
    // One change for the whole copy, however many clips it moved or pushed out.
    m_store.clipsDidChange();
    m_store.save();
}

void ClipStore::expire()
{
    m_store.finishReading();
    const auto before = m_store.m_clips.size();
    trim();
    if (m_store.m_clips.size() != before)
        m_store.save();
}

std::vector<Clip> ClipStore::clearRecent()
{
    m_store.finishReading();
    std::vector<Clip> removed;
    std::vector<Clip> pinned;
    for (Clip& clip : m_store.m_clips.edit())
        (clip.pinned ? pinned : removed).push_back(std::move(clip));
    m_store.m_clips = std::move(pinned);
    m_store.m_clearedImageFiles.clear();
    for (const Clip& clip : removed)
        if (clip.imageFile)
            m_store.m_clearedImageFiles.insert(*clip.imageFile);
    m_store.clipsDidChange();
    m_store.save();
    return removed;
}

void ClipStore::restore(const std::vector<Clip>& clips)
{
    m_store.finishReading();
    QSet<QUuid> ids;
    QMultiHash<size_t, qsizetype> payloads;
    const auto remember = [&](qsizetype index) {
        ids.insert(m_store.m_clips[size_t(index)].id);
        payloads.insert(payloadHash(m_store.m_clips[size_t(index)]), index);
    };
    for (qsizetype i = 0; i < qsizetype(m_store.m_clips.size()); ++i)
        remember(i);
    const auto held = [&](const Clip& clip) {
        if (ids.contains(clip.id))
            return true;
        const auto [first, last] = payloads.equal_range(payloadHash(clip));
        return std::any_of(first, last,
                           [&](qsizetype index) { return m_store.m_clips[size_t(index)].hasSamePayload(clip); });
    };
    m_store.m_clearedImageFiles.clear();
    for (Clip clip : clips) {
        m_store.nameImage(clip);
        // Content copied again since the clear is newer than the item being restored.
        if (held(clip))
            continue;
        m_store.m_clips.push_back(std::move(clip));
        remember(qsizetype(m_store.m_clips.size()) - 1);
    }
    std::stable_sort(m_store.m_clips.edit().begin(), m_store.m_clips.edit().end(),
                     [](const Clip& a, const Clip& b) { return a.copiedAt > b.copiedAt; });
    m_store.clipsDidChange();
    trim();
    m_store.save();
}

void ClipStore::forgetCleared()
{
    if (m_store.m_clearedImageFiles.isEmpty())
        return;
    m_store.m_clearedImageFiles.clear();
    // Their files go with the next save.
    m_store.scheduleSave();
}

void ClipStore::togglePin(const QUuid& clipID)
{
    m_store.finishReading();
    const qsizetype index = m_store.indexOfClip(clipID);
    if (index < 0)
        return;
    Clip& clip = m_store.m_clips.item(size_t(index));
    clip.pinned = !clip.pinned;
    m_store.clipsDidChange();
    // An item just unpinned falls under the retention rule again at once.
    trim();
    m_store.save();
}

void ClipStore::remove(const QUuid& clipID)
{
    m_store.finishReading();
    if (m_store.indexOfClip(clipID) >= 0) {
        std::erase_if(m_store.m_clips.edit(), [&](const Clip& clip) { return clip.id == clipID; });
        m_store.clipsDidChange();
    }
    m_store.save();
}

void ClipStore::addToTask(const QUuid& clipID)
{
    m_store.finishReading();
    const qsizetype index = m_store.indexOfClip(clipID);
    if (index < 0)
        return;
    m_store.m_taskStore.add({title(m_store.m_clips[size_t(index)])});
}

void ClipStore::addToNote(const QUuid& clipID)
{
    m_store.finishReading();
    const qsizetype index = m_store.indexOfClip(clipID);
    if (index < 0)
        return;
    m_store.m_noteStore.create(QString(), title(m_store.m_clips[size_t(index)]));
}

QString ClipStore::title(const Clip& clip)
{
    if (!trimmedText(clip.text).isEmpty())
        return clip.text;
    switch (clip.kind) {
    case ClipKind::files: {
        QStringList names;
        for (const QString& text : clip.fileURLs) {
            const QUrl url(text, QUrl::StrictMode);
            if (url.isValid())
                names.append(lastPathComponent(url));
        }
        return names.isEmpty() ? QStringLiteral("Copied files") : names.join(QStringLiteral(", "));
    }
    case ClipKind::image: return QStringLiteral("Copied image");
    default: return QStringLiteral("Copied item");
    }
}

std::optional<QByteArray> ClipStore::imageBytes(const Clip& clip) const
{
    if (clip.imageData)
        return clip.imageData;
    if (!clip.imageFile || !StoreFiles::isImageFilename(*clip.imageFile))
        return std::nullopt;
    try {
        return m_store.m_files.readFile(m_store.m_storeFiles.imagesDirectory() + QLatin1Char('/') + *clip.imageFile);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace velmo
