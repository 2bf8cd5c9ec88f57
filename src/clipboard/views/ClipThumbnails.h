#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

namespace velmo {

class AppStore;
struct Clip;

// The pictures the Clipboard page shows of image clips, made away from the interface from the
// image's file and kept in a cache bounded by their bytes: the page of a long history keeps the
// pictures of the rows near the view, never every image.
class ClipThumbnails : public QObject {
    Q_OBJECT

public:
    // Pictures are made at twice the preview's side, sharp on a high-density screen too.
    static constexpr int side = 44;
    // About 500 pictures.
    static constexpr qsizetype cacheBytes = 4 * 1024 * 1024;

    explicit ClipThumbnails(AppStore& store, QObject* parent = nullptr);

    // The picture of an image clip, once made (a null image when its data is no image); none
    // while it is being made, which then ends with `ready`.
    std::optional<QImage> picture(const Clip& clip);
    bool pending(const QString& imageFile) const { return m_jobs.contains(imageFile); }

Q_SIGNALS:
    void ready(const QString& imageFile);

private:
    AppStore& m_store;
    QCache<QString, QImage> m_cache;
    QHash<QString, QObject*> m_jobs;
};

} // namespace velmo
