/*
 * Tests the listing, access check and streaming of cameras without any hardware. FakeDevices lays
 * out plain files as a device folder and answers the probe hook from a map, so cameraNodes,
 * cameraAccess and openCamera see whatever nodes and errors a test sets up. The last test streams
 * from the synthetic camera instead: LumaDecoder turns its pictures into grey images, and the
 * frame callback stores them under a mutex and wakes the waiting test through a condition
 * variable.
 */
#include "platform/linux/V4l2Camera.h"
#include "platform/linux/LinuxMediaCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

using namespace velmo;
using namespace velmo::v4l2;

namespace {

bool near(QRgb a, QRgb b, int tolerance = 12)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Reads a YUYV picture's luma as grey, which is all the capture's own tests need to see of a
// picture: the codecs that decode a camera's pictures for real are the media layer's.
class LumaDecoder final : public CameraPictureDecoder {
public:
    // Returns a null image for another format or a short buffer. YUYV takes two bytes a pixel, so
    // 320x240 needs 153600 bytes, and checking that first keeps the reads below within the data.
    QImage decode(CameraPictureFormat format, const uchar* data, size_t size, QSize frameSize) override
    {
        if (format != CameraPictureFormat::yuyv || size < size_t(frameSize.width()) * size_t(frameSize.height()) * 2)
            return {};
        QImage picture(frameSize, QImage::Format_RGB32);
        for (int y = 0; y < frameSize.height(); ++y)
            for (int x = 0; x < frameSize.width(); ++x) {
                // YUYV stores Y0 U Y1 V for each pair of pixels, so the luma sits in the even
                // bytes: pixel (1, 0) reads byte 2 and skips the U at byte 1.
                const uchar luma = data[(size_t(y) * size_t(frameSize.width()) + size_t(x)) * 2];
                picture.setPixel(x, y, qRgb(luma, luma, luma));
            }
        return picture;
    }
};

// A /dev of plain files, and the answers the drivers would give for each node.
struct FakeDevices {
    QTemporaryDir root;
    // Keyed by the bare file name, such as "video2", not by the full path.
    std::map<QString, NodeProbe> answers;

    CameraHooks hooks()
    {
        CameraHooks hooks;
        hooks.deviceFolder = root.filePath(QStringLiteral("dev"));
        hooks.byIdFolder = root.filePath(QStringLiteral("dev/v4l/by-id"));
        // Captures this, so the FakeDevices must outlive the hooks. A name without an entry
        // answers ENOENT, as a node that is not there would.
        hooks.probe = [this](const QString& path) {
            const auto answer = answers.find(QFileInfo(path).fileName());
            return answer == answers.end() ? NodeProbe{ENOENT, {}, 0} : answer->second;
        };
        return hooks;
    }

    void node(const QString& name, NodeProbe probe)
    {
        // Also creates dev above it, so it has to come before the file is opened. Repeating it for
        // each node is harmless, because mkpath succeeds on a folder that exists. Until the first
        // call there is no dev folder at all.
        QDir().mkpath(root.filePath(QStringLiteral("dev/v4l/by-id")));
        QFile file(root.filePath(QStringLiteral("dev/") + name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        answers[name] = std::move(probe);
    }
};

} // namespace

TEST(V4l2CameraTest, ListsTheNodesThatCaptureInNumberOrderUnderTheirStableNames)
{
    FakeDevices devices;
    // Compared as text, "video10" would come before "video2"; the expected order goes by number.
    // This node also lacks the streaming flag, so the listing is shown to ask only for capture.
    devices.node(QStringLiteral("video10"), {0, QStringLiteral("Desk Camera"), V4L2_CAP_VIDEO_CAPTURE});
    devices.node(QStringLiteral("video2"),
                 {0, QStringLiteral("Laptop Camera"), V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING});
    // From here on each node has one reason to be left out: metadata only, output only, refused
    // access, no number after "video", and another prefix.
    devices.node(QStringLiteral("video3"), {0, QStringLiteral("Laptop Camera"), V4L2_CAP_META_CAPTURE});
    devices.node(QStringLiteral("video4"), {0, QStringLiteral("Encoder"), V4L2_CAP_VIDEO_OUTPUT});
    devices.node(QStringLiteral("video5"), {EACCES, {}, 0});
    devices.node(QStringLiteral("videoX"), {0, QStringLiteral("Not a node"), V4L2_CAP_VIDEO_CAPTURE});
    devices.node(QStringLiteral("vbi0"), {0, QStringLiteral("Teletext"), V4L2_CAP_VIDEO_CAPTURE});
    const QString stable = devices.root.filePath(QStringLiteral("dev/v4l/by-id/usb-Laptop_Camera-video-index0"));
    ASSERT_TRUE(QFile::link(devices.root.filePath(QStringLiteral("dev/video2")), stable));

    const std::vector<CameraNode> nodes = cameraNodes(devices.hooks());
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].device.name, QStringLiteral("Laptop Camera"));
    EXPECT_EQ(nodes[0].device.id, stable);
    EXPECT_EQ(nodes[1].device.name, QStringLiteral("Desk Camera"));
    EXPECT_EQ(nodes[1].device.id, nodes[1].path) << "no stable name: the node's path";
    // video5 refuses, yet access is granted because other nodes answer the probe.
    EXPECT_TRUE(cameraAccess(devices.hooks()));
}

TEST(V4l2CameraTest, AccessIsRefusedOnlyWhenEveryNodeRefuses)
{
    FakeDevices none;
    EXPECT_TRUE(cameraAccess(none.hooks())) << "no camera is not a refusal";
    FakeDevices refusing;
    refusing.node(QStringLiteral("video0"), {EACCES, {}, 0});
    refusing.node(QStringLiteral("video1"), {EPERM, {}, 0});
    EXPECT_FALSE(cameraAccess(refusing.hooks()));
    // The hooks answer EACCES for this node, and the error surfaces as an exception from the call
    // itself.
    EXPECT_THROW(openCamera(refusing.hooks(), refusing.root.filePath(QStringLiteral("dev/video0")), {}, {}),
                 MediaCaptureError);
}

// The test runs' camera: listed after the real ones, moving pictures at the asked size through
// the decoder the capture was given, and held by one stream at a time like a real node.
TEST(V4l2CameraTest, SyntheticCameraDeliversMovingPicturesToOneStreamAtATime)
{
    FakeDevices devices;
    devices.node(QStringLiteral("video0"), {0, QStringLiteral("Desk Camera"), V4L2_CAP_VIDEO_CAPTURE});
    LinuxMediaCaptureOptions options;
    options.cameras = devices.hooks();
    EXPECT_EQ(makeLinuxMediaCapture(options)->cameras().size(), 1u) << "offered only when asked for";
    options.syntheticCamera = true;
    // With the option on but no decoder set, asking for the camera throws at once instead of
    // giving a stream without pictures.
    EXPECT_THROW(makeLinuxMediaCapture(options)->camera(QStringLiteral("velmo-synthetic-camera"), {}),
                 MediaCaptureError)
        << "without a decoder no picture could be read";
    options.cameraPictures = [] { return std::make_unique<LumaDecoder>(); };
    const auto capture = makeLinuxMediaCapture(options);
    const std::vector<CaptureDevice> cameras = capture->cameras();
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].name, QStringLiteral("Desk Camera"));
    EXPECT_EQ(cameras[1].name, QStringLiteral("Velmo Test Camera"));

    // Declared ahead of the stream, whose callback refers to them, so they are destroyed after it.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<QImage> pictures;
    VideoStreamRequest request;
    request.size = QSize(320, 240);
    request.framesPerSecond = 60;
    request.onFrame = [&](CaptureFrame frame) {
        std::lock_guard lock(mutex);
        pictures.push_back(std::move(frame.image));
        arrived.notify_all();
    };
    auto stream = capture->camera(cameras[1].id, request);
    // The first stream still holds the camera, so a second request for the same id is refused.
    EXPECT_THROW(capture->camera(cameras[1].id, request), MediaCaptureError);
    {
        // The block releases the lock before stop() is called, so that a frame arriving at that
        // moment can still take the mutex. Three pictures are awaited so that the first and last
        // can differ.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] { return pictures.size() >= 3; }));
    }
    stream->stop();
    stream.reset();
    ASSERT_EQ(pictures.front().size(), QSize(320, 240));
    EXPECT_NE(pictures.front(), pictures.back()) << "the pattern moves";
    // The point (4, 4) lies close to the top left corner, and the tolerance of 30 accepts 150 to
    // 210 in each channel.
    const QRgb middle = pictures.front().pixel(4, 4);
    EXPECT_TRUE(near(middle, qRgb(180, 180, 180), 30)) << std::hex << middle;
    EXPECT_NO_THROW(capture->camera(cameras[1].id, {})) << "a stopped stream frees the camera";
}
