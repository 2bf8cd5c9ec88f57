/*
 * Feeds hand-made camera pictures to CameraPictureConverter::decode and checks pixels of the
 * QImage that comes back. One test packs known Y'CbCr values into YUYV bytes, the other has Qt
 * encode a two-colour JPEG in memory, so the expected colours are known beforehand. Both end with
 * input that is not a whole picture and expect a null image.
 */
#include "media/CameraPictureConverter.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace velmo;

namespace {

// Compares red, green and blue separately and ignores alpha. A difference equal to the tolerance
// still passes: at 12, 255 matches 243 but not 242.
bool near(QRgb a, QRgb b, int tolerance = 12)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

TEST(CameraPictureConverterTest, YuyvPicturesBecomeBgra)
{
    // Studio-range Y'CbCr of white, black, red and blue, two pixels each (one 4:2:2 pair).
    struct Pair {
        uchar y, u, v;
        QRgb rgb;
    };
    const Pair pairs[] = {{235, 128, 128, 0xffffffff},
                          {16, 128, 128, 0xff000000},
                          {81, 90, 240, 0xffff0000},
                          {41, 240, 110, 0xff0000ff}};
    QByteArray data;
    // Each pair becomes the four bytes Y U Y V, so 8 pixels take 16 bytes and the two equal rows
    // take 32.
    for (int row = 0; row < 2; ++row)
        for (const Pair& p : pairs)
            data.append(char(p.y)).append(char(p.u)).append(char(p.y)).append(char(p.v));
    CameraPictureConverter converter;
    const QImage picture = converter.decode(CameraPictureFormat::yuyv, reinterpret_cast<const uchar*>(data.constData()),
                                            size_t(data.size()), QSize(8, 2));
    ASSERT_EQ(picture.size(), QSize(8, 2));
    for (int i = 0; i < 4; ++i)
        for (int x : {2 * i, 2 * i + 1})
            EXPECT_TRUE(near(picture.pixel(x, 1), pairs[i].rgb))
                << "pixel " << x << ": " << std::hex << picture.pixel(x, 1);

    // A torn picture is dropped, not read past its end, and so is a width that splits a pair.
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    // One byte short: 31 where 8 x 2 pixels need 32.
    EXPECT_TRUE(converter.decode(CameraPictureFormat::yuyv, bytes, size_t(data.size()) - 1, QSize(8, 2)).isNull());
    EXPECT_TRUE(converter.decode(CameraPictureFormat::yuyv, bytes, size_t(data.size()), QSize(7, 2)).isNull());
    EXPECT_TRUE(converter.decode(CameraPictureFormat::yuyv, nullptr, 0, QSize(8, 2)).isNull());
}

TEST(CameraPictureConverterTest, MotionJpegPicturesAreDecoded)
{
    QImage source(64, 32, QImage::Format_RGB32);
    source.fill(0xffff0000);
    for (int y = 0; y < 32; ++y)
        for (int x = 32; x < 64; ++x)
            source.setPixel(x, y, 0xff0000ff);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "JPG", 95));

    CameraPictureConverter converter;
    for (int repeat = 0; repeat < 2; ++repeat) { // the decoder is kept between pictures
        const QImage picture =
            converter.decode(CameraPictureFormat::motionJpeg, reinterpret_cast<const uchar*>(jpeg.constData()),
                             size_t(jpeg.size()), QSize(64, 32));
        ASSERT_EQ(picture.size(), QSize(64, 32));
        // JPEG is lossy, so the tolerance is doubled, and both samples lie 24 pixels from the
        // colour edge at x = 32, where smearing would be worst.
        EXPECT_TRUE(near(picture.pixel(8, 16), 0xffff0000, 24));
        EXPECT_TRUE(near(picture.pixel(56, 16), 0xff0000ff, 24));
    }
    // The converter has just decoded two good pictures, so a null image also shows that it does
    // not hand back the last one.
    const QByteArray garbage(500, 'x');
    EXPECT_TRUE(converter
                    .decode(CameraPictureFormat::motionJpeg, reinterpret_cast<const uchar*>(garbage.constData()),
                            size_t(garbage.size()), QSize(64, 32))
                    .isNull());
}
