#include "SymbolImage.h"

#include <QFile>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace velmo {

namespace {

struct Symbol {
    QString name;
    QStringList themeNames;
};

// Symbols without theme names come from the bundle only: pinned and unpinned must stay apart,
// which a theme's pin icons do not promise, and the standard names have no return key or timer.
const QList<Symbol>& symbols()
{
    static const QList<Symbol> table{
        {QStringLiteral("clipboard"), {QStringLiteral("edit-paste-symbolic")}},
        {QStringLiteral("list.bullet"),
         {QStringLiteral("view-list-bullet-symbolic"), QStringLiteral("view-list-symbolic")}},
        {QStringLiteral("note.text"), {QStringLiteral("text-x-generic-symbolic")}},
        {QStringLiteral("calendar"), {QStringLiteral("x-office-calendar-symbolic")}},
        {QStringLiteral("record.circle"), {QStringLiteral("media-record-symbolic")}},
        {QStringLiteral("arrow.uturn.backward"), {QStringLiteral("edit-undo-symbolic")}},
        {QStringLiteral("checkmark.circle"), {QStringLiteral("emblem-ok-symbolic")}},
        {QStringLiteral("gearshape"),
         {QStringLiteral("emblem-system-symbolic"), QStringLiteral("preferences-system-symbolic")}},
        {QStringLiteral("xmark"), {QStringLiteral("window-close-symbolic")}},
        {QStringLiteral("xmark.circle.fill"), {QStringLiteral("edit-clear-symbolic")}},
        {QStringLiteral("return"), {}},
        {QStringLiteral("plus"), {QStringLiteral("list-add-symbolic")}},
        {QStringLiteral("magnifyingglass"),
         {QStringLiteral("edit-find-symbolic"), QStringLiteral("system-search-symbolic")}},
        {QStringLiteral("pin"), {}},
        {QStringLiteral("pin.fill"), {}},
        {QStringLiteral("arrow.clockwise"), {QStringLiteral("view-refresh-symbolic")}},
        {QStringLiteral("ellipsis"),
         {QStringLiteral("view-more-horizontal-symbolic"), QStringLiteral("view-more-symbolic")}},
        {QStringLiteral("chevron.down"), {QStringLiteral("pan-down-symbolic")}},
        {QStringLiteral("chevron.left"), {QStringLiteral("go-previous-symbolic")}},
        {QStringLiteral("chevron.right"), {QStringLiteral("go-next-symbolic")}},
        {QStringLiteral("trash"), {QStringLiteral("user-trash-symbolic")}},
        {QStringLiteral("repeat"), {QStringLiteral("media-playlist-repeat-symbolic")}},
        {QStringLiteral("pencil"), {QStringLiteral("document-edit-symbolic")}},
        {QStringLiteral("eye"), {}},
        {QStringLiteral("checkmark"), {QStringLiteral("object-select-symbolic")}},
        {QStringLiteral("timer"), {}},
        {QStringLiteral("text.badge.plus"), {}},
        {QStringLiteral("square.and.pencil"), {QStringLiteral("document-edit-symbolic")}},
        {QStringLiteral("link"), {QStringLiteral("insert-link-symbolic")}},
        {QStringLiteral("photo"), {QStringLiteral("image-x-generic-symbolic")}},
        {QStringLiteral("doc"), {QStringLiteral("text-x-generic-symbolic")}},
        {QStringLiteral("cursorarrow"), {}},
        {QStringLiteral("keyboard"), {QStringLiteral("input-keyboard-symbolic")}},
        {QStringLiteral("icloud"), {}},
        {QStringLiteral("video"), {QStringLiteral("camera-video-symbolic")}},
        {QStringLiteral("video.slash"), {QStringLiteral("camera-disabled-symbolic")}},
        {QStringLiteral("mic"), {QStringLiteral("audio-input-microphone-symbolic")}},
        {QStringLiteral("mic.slash"), {QStringLiteral("microphone-disabled-symbolic")}},
        {QStringLiteral("rectangle.on.rectangle"), {}},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), {QStringLiteral("view-fullscreen-symbolic")}},
        {QStringLiteral("questionmark.circle"), {}},
        {QStringLiteral("sidebar.left"), {QStringLiteral("sidebar-show-symbolic")}},
        {QStringLiteral("sparkles"), {}},
        {QStringLiteral("arrow.left"), {QStringLiteral("go-previous-symbolic")}},
        {QStringLiteral("arrow.up.right"), {}},
        {QStringLiteral("play.rectangle"), {}},
    };
    return table;
}

// QIcon::fromTheme answers an unknown name with the icon of a shorter one ("edit-find-symbolic"
// gives "edit-find", then "edit"), so only an icon that resolved to the very name counts.
QString themeIconName(const QString& symbol)
{
    for (const QString& name : SymbolImage::themeNames(symbol)) {
        if (QIcon::hasThemeIcon(name) && QIcon::fromTheme(name).name() == name)
            return name;
    }
    return {};
}

// Draws the theme's icon to fill `image`. False when the icon gives no picture (a theme of SVG
// icons without Qt's SVG icon engine, for instance), so the bundled drawing stands in.
bool drawThemeIcon(const QString& name, QImage& image)
{
    // The ratio is passed as 1 and the size in device pixels: the ratio-less overload would
    // use the application's ratio instead of the one asked for.
    const QPixmap icon = QIcon::fromTheme(name).pixmap(image.size(), 1.0);
    if (icon.isNull())
        return false;
    // A theme gives at most the size asked for, and less where it has no larger picture.
    const QSize fitted = icon.size().scaled(image.size(), Qt::KeepAspectRatio);
    const QRect target((image.width() - fitted.width()) / 2, (image.height() - fitted.height()) / 2, fitted.width(),
                       fitted.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, icon);
    return true;
}

// Renders with QSvgRenderer rather than through QIcon, so no icon-engine plugin is needed.
bool drawBundled(const QString& symbol, QImage& image)
{
    const QString path = QStringLiteral(":/velmo/symbols/%1.svg").arg(symbol);
    if (!QFile::exists(path))
        return false;
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return false;
    QPainter painter(&image);
    renderer.render(&painter, QRectF(image.rect()));
    return true;
}

void drawDot(QImage& image)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const qreal diameter = std::min(image.width(), image.height()) / 3.0;
    painter.drawEllipse(QRectF(image.rect()).center(), diameter / 2, diameter / 2);
}

struct CacheKey {
    QString symbol;
    QSize size;
    quint64 rgba;
    qreal ratio;
    bool operator==(const CacheKey&) const = default;
};

size_t qHash(const CacheKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.symbol, key.size.width(), key.size.height(), key.rgba, key.ratio);
}

// Where theme icons come from: a change of any of these may change every picture.
QString themeSignature()
{
    return QStringList{QIcon::themeName(), QIcon::fallbackThemeName(),
                       QIcon::themeSearchPaths().join(QLatin1Char('\n')),
                       QIcon::fallbackSearchPaths().join(QLatin1Char('\n'))}
        .join(QLatin1Char('\0'));
}

} // namespace

const QStringList& SymbolImage::names()
{
    static const QStringList names = [] {
        QStringList result;
        for (const Symbol& symbol : symbols())
            result.append(symbol.name);
        return result;
    }();
    return names;
}

QStringList SymbolImage::themeNames(const QString& symbol)
{
    for (const Symbol& entry : symbols()) {
        if (entry.name == symbol)
            return entry.themeNames;
    }
    return {};
}

bool SymbolImage::fromTheme(const QString& symbol)
{
    return !themeIconName(symbol).isEmpty();
}

QPixmap SymbolImage::pixmap(const QString& symbol, const QSize& size, const QColor& color, qreal devicePixelRatio)
{
    if (!(devicePixelRatio > 0) || !std::isfinite(devicePixelRatio))
        devicePixelRatio = 1.0;
    const QSize pixels(qMax(1, qRound(size.width() * devicePixelRatio)),
                       qMax(1, qRound(size.height() * devicePixelRatio)));

    // Toolbars repaint often; the keys are bounded by the symbols, sizes and palette colours
    // in use, and the whole cache goes when the icon theme changes.
    static QHash<CacheKey, QPixmap> cache;
    static QString cachedTheme;
    const QString theme = themeSignature();
    if (theme != cachedTheme) {
        cache.clear();
        cachedTheme = theme;
    }
    const CacheKey key{symbol, pixels, quint64(color.rgba64()), devicePixelRatio};
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QString themeName = themeIconName(symbol);
    if ((themeName.isEmpty() || !drawThemeIcon(themeName, image)) && !drawBundled(symbol, image))
        drawDot(image);

    QPixmap result = tinted(std::move(image), color, devicePixelRatio);
    cache.insert(key, result);
    return result;
}

QPixmap SymbolImage::tinted(QImage image, const QColor& color, qreal devicePixelRatio)
{
    {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

} // namespace velmo
