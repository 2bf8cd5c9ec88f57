/*
 * Renders named symbols through SymbolImage and SymbolView and judges the resulting pixels: how
 * much is drawn, how opaque it is, in which colour, and whether the corners are clear. The fixture
 * starts each test with no theme icons, so drawings come from the bundle until a test calls
 * withTheme with file names. The corners then tell the two sources apart, because the test theme's
 * icons are full squares while bundled drawings keep a margin. QIcon's theme settings belong to
 * the whole application, so the fixture saves them when it is built and puts them back in
 * TearDown.
 */
#include "ui/SymbolImage.h"
#include "ui/SymbolView.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace velmo {
namespace {

// Brings each pixmap to one format so that images can be compared with each other. In this format
// pixel() returns channels already multiplied by alpha: half-covered red reads as red 128, alpha
// 128.
QImage imageOf(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// How many pixels' worth of colour an image holds, partly covered pixels counting in part,
// and its most opaque pixel.
struct Ink {
    double pixels = 0;
    int maxAlpha = 0;
};

Ink inkOf(const QImage& image)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            // Sums coverage as an area: alpha 255 adds one pixel, alpha 128 about half of one.
            ink.pixels += alpha / 255.0;
            ink.maxAlpha = qMax(ink.maxAlpha, alpha);
        }
    }
    return ink;
}

// Lines of a 16-pixel symbol fall between pixels, so not every one is fully covered.
void expectReadable(const QImage& image)
{
    const Ink ink = inkOf(image);
    // Twelve pixels' worth out of the 256 in a 16 × 16 image.
    EXPECT_GE(ink.pixels, 12) << "too little drawn";
    EXPECT_GE(ink.maxAlpha, 160) << "too faint";
}

std::vector<QPoint> corners(const QImage& image)
{
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    return {{0, 0}, {right, 0}, {0, bottom}, {right, bottom}};
}

// Every test chooses its own icon theme and leaves the application's as it found it.
class SymbolImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body.
        ASSERT_TRUE(themes.isValid());
        withTheme({});
    }

    void TearDown() override
    {
        // TearDown also runs after a failed assertion in a test body, so a failing test does not
        // pass its theme on to the next one.
        QIcon::setThemeSearchPaths(savedSearchPaths);
        QIcon::setFallbackSearchPaths(savedFallbackPaths);
        QIcon::setFallbackThemeName(savedFallbackTheme);
        QIcon::setThemeName(savedTheme);
    }

    // An icon theme holding 16-pixel action icons, each a full black square: nothing Velmo
    // bundles looks like that. With no files there are no theme icons at all.
    void withTheme(const QStringList& iconFiles)
    {
        const QString name = QStringLiteral("velmo-test");
        // Each call gets a numbered directory of its own, so icons from an earlier call are not
        // found again. SetUp has already used the first number when a test makes its own call.
        const QString root = themes.filePath(QString::number(++themeCount));
        const QDir theme(root + QLatin1Char('/') + name);
        ASSERT_TRUE(theme.mkpath(QStringLiteral("16x16/actions")));
        QFile index(theme.filePath(QStringLiteral("index.theme")));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        // Qt looks for icons in the directories this index lists. The theme is chosen by the name
        // of its directory, not by the Name entry.
        index.write("[Icon Theme]\nName=Velmo Test\nDirectories=16x16/actions\n\n"
                    "[16x16/actions]\nSize=16\nType=Fixed\n");
        index.close();
        QImage square(16, 16, QImage::Format_ARGB32);
        square.fill(Qt::black);
        for (const QString& file : iconFiles)
            ASSERT_TRUE(square.save(theme.filePath(QStringLiteral("16x16/actions/") + file)));

        QIcon::setThemeSearchPaths({root});
        // Without fallback paths and with a fallback theme that does not exist, icons installed on
        // the machine cannot answer a lookup and change the result.
        QIcon::setFallbackSearchPaths({});
        QIcon::setFallbackThemeName(QStringLiteral("velmo-no-such-theme"));
        QIcon::setThemeName(iconFiles.isEmpty() ? QStringLiteral("velmo-no-such-theme") : name);
    }

    const QColor red{255, 0, 0};

private:
    // These initialisers run when the fixture is constructed, before SetUp changes anything.
    // GoogleTest constructs a new fixture for every test.
    const QStringList savedSearchPaths = QIcon::themeSearchPaths();
    const QStringList savedFallbackPaths = QIcon::fallbackSearchPaths();
    const QString savedFallbackTheme = QIcon::fallbackThemeName();
    const QString savedTheme = QIcon::themeName();
    QTemporaryDir themes;
    int themeCount = 0;
};

TEST_F(SymbolImageTest, EveryBundledDrawingRendersInTheOneColourAsked)
{
    const QImage dot = imageOf(SymbolImage::pixmap(QStringLiteral("no.such.symbol"), QSize(16, 16), red));
    for (const QString& name : SymbolImage::names()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(SymbolImage::fromTheme(name));
        const QImage image = imageOf(SymbolImage::pixmap(name, QSize(16, 16), red));
        ASSERT_EQ(image.size(), QSize(16, 16));
        EXPECT_NE(image, dot) << "no drawing of its own in the bundle";
        expectReadable(image);

        // Premultiplied pure red at any coverage: red equals alpha and no other hue shows.
        bool oneColour = true;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // The slack of one allows for rounding when the colour is multiplied by alpha.
                oneColour &= qGreen(p) == 0 && qBlue(p) == 0 && qAbs(qRed(p) - qAlpha(p)) <= 1;
            }
        }
        EXPECT_TRUE(oneColour);
        for (const QPoint& corner : corners(image))
            EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << "the drawing keeps its margin";
    }
}

TEST_F(SymbolImageTest, TheColoursAlphaIsKept)
{
    const QColor halfBlue(0, 0, 255, 128);
    const Ink full = inkOf(imageOf(SymbolImage::pixmap(QStringLiteral("record.circle"), QSize(16, 16), Qt::blue)));
    const Ink half = inkOf(imageOf(SymbolImage::pixmap(QStringLiteral("record.circle"), QSize(16, 16), halfBlue)));
    // The symbol has at least one fully covered pixel, so the strongest alpha of the
    // half-transparent version is the colour's own 128.
    EXPECT_EQ(full.maxAlpha, 255);
    EXPECT_NEAR(half.maxAlpha, 128, 1);
    // Coverage should shrink by 128 / 255: 60 pixels' worth would become about 30.
    EXPECT_NEAR(half.pixels, full.pixels * 128 / 255, 1) << "the antialiased edges scale with it";
}

TEST_F(SymbolImageTest, PinnedAndUnpinnedStayApart)
{
    const double outline = inkOf(imageOf(SymbolImage::pixmap(QStringLiteral("pin"), QSize(16, 16), red))).pixels;
    const double filled = inkOf(imageOf(SymbolImage::pixmap(QStringLiteral("pin.fill"), QSize(16, 16), red))).pixels;
    // Also fails if both names end in the same drawing, since their ink would then be equal.
    EXPECT_GT(filled, outline * 1.25);
}

TEST_F(SymbolImageTest, ThePixmapCarriesTheDevicePixelRatio)
{
    const QPixmap pixmap = SymbolImage::pixmap(QStringLiteral("checkmark.circle"), QSize(16, 16), red, 2.0);
    // The size asked for is in logical pixels: 16 at a ratio of 2 gives 32 device pixels, which
    // still count as 16 when laid out.
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(16, 16));
}

TEST_F(SymbolImageTest, AnUnknownNameStillDrawsSomething)
{
    const QImage image = imageOf(SymbolImage::pixmap(QStringLiteral("chekmark"), QSize(16, 16), red));
    ASSERT_FALSE(image.isNull());
    // Equality with the opaque red means the dot covers this pixel fully.
    EXPECT_EQ(image.pixel(8, 8), red.rgba()) << "a dot in the middle";
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

TEST_F(SymbolImageTest, TheThemesSymbolicIconWinsOverTheBundle)
{
    const QString undo = QStringLiteral("arrow.uturn.backward");
    // Rendered once without the theme: the change of theme must not serve this from the cache.
    const QImage bundled = imageOf(SymbolImage::pixmap(undo, QSize(16, 16), red));
    // The checks below rest on this: with a clear corner in the bundled drawing, a solid one can
    // only come from the theme.
    ASSERT_EQ(qAlpha(bundled.pixel(0, 0)), 0);

    withTheme({QStringLiteral("edit-undo-symbolic.png")});
    EXPECT_TRUE(SymbolImage::fromTheme(undo));
    // The theme holds only a 16-pixel file, so at a ratio of 2 the square has to be enlarged to 32
    // × 32 to reach the corners.
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage themed = imageOf(SymbolImage::pixmap(undo, QSize(16, 16), red, ratio));
        ASSERT_EQ(themed.size(), QSize(16, 16) * ratio);
        for (const QPoint& corner : corners(themed))
            EXPECT_EQ(themed.pixel(corner), red.rgba()) << "the theme's square, tinted";
    }

    const QImage lacking = imageOf(SymbolImage::pixmap(QStringLiteral("magnifyingglass"), QSize(16, 16), red));
    EXPECT_FALSE(SymbolImage::fromTheme(QStringLiteral("magnifyingglass")));
    EXPECT_EQ(qAlpha(lacking.pixel(0, 0)), 0) << "a symbol the theme lacks comes from the bundle";
    expectReadable(lacking);
}

// Qt answers a missing icon with a shorter name's ("edit-find-symbolic" -> "edit-find" ->
// "edit"), a full-colour or unrelated icon: only the exact name counts.
TEST_F(SymbolImageTest, AThemeIconCountsOnlyUnderItsExactName)
{
    // Each case gives the only files in the theme, the symbol asked for, and whether one of those
    // files may serve it.
    const struct {
        QStringList files;
        const char* symbol;
        bool fromTheme;
    } cases[] = {
        {{QStringLiteral("edit-find.png")}, "magnifyingglass", false},
        {{QStringLiteral("edit.png")}, "magnifyingglass", false},
        {{QStringLiteral("edit.png")}, "xmark.circle.fill", false},
        {{QStringLiteral("edit-find-symbolic.png")}, "magnifyingglass", true},
        // The second choice serves where the theme lacks the first.
        {{QStringLiteral("system-search-symbolic.png")}, "magnifyingglass", true},
        {{QStringLiteral("preferences-system-symbolic.png")}, "gearshape", true},
    };
    for (const auto& c : cases) {
        const QString symbol = QLatin1String(c.symbol);
        SCOPED_TRACE((symbol + QStringLiteral(" with ") + c.files.join(u' ')).toStdString());
        // Replaces the theme of the case before, so only this case's files can be found.
        withTheme(c.files);
        EXPECT_EQ(SymbolImage::fromTheme(symbol), c.fromTheme);
        const QImage image = imageOf(SymbolImage::pixmap(symbol, QSize(16, 16), red));
        // Checks that fromTheme and pixmap agree: a solid corner means the theme's square was
        // drawn.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)) != 0, c.fromTheme) << "drawn from the theme only when it counts";
    }
}

// What a view drew over its background: the colour farthest from it, and how many pixels
// differ from it at all.
struct Drawn {
    QColor strongest;
    int pixels = 0;
};

// Distance is the sum of the three channel differences, so pure red on white scores 0 + 255 + 255
// = 510, while blended edge pixels lie nearer the background and lose. Starting at -1 accepts the
// first pixel even if it equals the background, so a view that draws nothing returns the
// background colour and a count of 0.
Drawn drawnOn(SymbolView& view, const QColor& background)
{
    const QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    Drawn drawn;
    int bestDistance = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int distance = qAbs(c.red() - background.red()) + qAbs(c.green() - background.green())
                                 + qAbs(c.blue() - background.blue());
            drawn.pixels += distance > 0;
            if (distance > bestDistance) {
                bestDistance = distance;
                drawn.strongest = c;
            }
        }
    }
    return drawn;
}

TEST_F(SymbolImageTest, SymbolViewDrawsTheColourOfItsPaletteRole)
{
    SymbolView view(QStringLiteral("plus"), 16);
    view.resize(24, 24);
    const QColor white(255, 255, 255);
    QPalette palette = view.palette();
    // Has to be the same white that drawnOn is given, or the bare background would count as drawn.
    palette.setColor(QPalette::Window, white);
    palette.setColor(QPalette::WindowText, red);
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 255));
    view.setPalette(palette);
    EXPECT_EQ(drawnOn(view, white).strongest, red);

    // A palette change, as a switch between light and dark brings.
    palette.setColor(QPalette::WindowText, QColor(0, 160, 0));
    view.setPalette(palette);
    EXPECT_EQ(drawnOn(view, white).strongest, QColor(0, 160, 0));

    view.setColorRole(QPalette::PlaceholderText);
    EXPECT_EQ(drawnOn(view, white).strongest, QColor(0, 0, 255));

    // Faded, never gone: disabled and a lower opacity keep the hue.
    view.setEnabled(false);
    const Drawn disabled = drawnOn(view, white);
    EXPECT_GT(disabled.pixels, 0);
    // Pure blue over white has red 0 at full strength and 255 when invisible, so a value above 60
    // shows fading. Blue stays 255 at any strength, because both colours have it full.
    EXPECT_GT(disabled.strongest.red(), 60);
    EXPECT_EQ(disabled.strongest.blue(), 255);

    view.setEnabled(true);
    view.setOpacity(0.5);
    const QColor half = drawnOn(view, white).strongest;
    // Half of white's 255 shows through the blue, about 128.
    EXPECT_NEAR(half.red(), 128, 2);
    EXPECT_EQ(half.blue(), 255);

    // Taken with the same role and opacity as the grab after it, so only the symbol can make the
    // two differ.
    const QImage plus = view.grab().toImage();
    view.setSymbol(QStringLiteral("xmark"));
    EXPECT_NE(view.grab().toImage(), plus);
}

} // namespace
} // namespace velmo
