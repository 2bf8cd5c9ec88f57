/*
 * Finds V4L2 capture nodes and streams pictures from one of them. openCamera lists the nodes,
 * matches the wanted id, and builds a stream that claims the id, opens the node, agrees on a
 * format, maps the driver's buffers and starts streaming before its thread runs. The thread takes
 * a filled buffer, has it decoded and delivered, and gives it back to the driver. The set of open
 * cameras is shared by the whole process and guarded by a mutex.
 */
#include "V4l2Camera.h"

#include "CaptureThread.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace velmo::v4l2 {

namespace {

constexpr int bufferCount = 4;
// Bounds each wait in run, so a stopped stream is noticed within about this time even when the
// camera sends nothing.
constexpr int pollMilliseconds = 100;

// A signal can interrupt an ioctl before it has done anything; only that case is repeated, and
// errno is left for the caller to read.
int retryingIoctl(int fd, unsigned long request, void* argument)
{
    int result = 0;
    do
        result = ioctl(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

NodeProbe probeNode(const QString& path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {errno, {}, 0};
    v4l2_capability capability{};
    NodeProbe probe;
    if (retryingIoctl(fd, VIDIOC_QUERYCAP, &capability) < 0) {
        // Kept before close, which may change errno.
        probe.error = errno;
    } else {
        probe.card = QString::fromUtf8(reinterpret_cast<const char*>(capability.card));
        // A node of a device with several tells its own capabilities apart.
        probe.capabilities =
            (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
    }
    close(fd);
    return probe;
}

NodeProbe probe(const CameraHooks& hooks, const QString& path)
{
    return hooks.probe ? hooks.probe(path) : probeNode(path);
}

// /dev/video0, /dev/video2, /dev/video10: in the order of their numbers.
QStringList videoNodes(const CameraHooks& hooks)
{
    QDir folder(hooks.deviceFolder);
    // Device nodes are not regular files, so QDir::System is needed to have them listed.
    QStringList names = folder.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    QList<std::pair<int, QString>> numbered;
    for (const QString& name : names) {
        // Names whose rest is not a number are skipped. Sorting the number rather than the name
        // puts video2 before video10.
        bool number = false;
        const int index = name.mid(5).toInt(&number);
        if (number)
            numbered.append({index, folder.filePath(name)});
    }
    std::sort(numbered.begin(), numbered.end());
    QStringList paths;
    for (const auto& [index, path] : numbered)
        paths.append(path);
    return paths;
}

// The persistent name udev gives the node, when it gives one.
QString stableID(const CameraHooks& hooks, const QString& node)
{
    // Links are compared by the file they finally lead to. The path is empty when the node does
    // not exist, and then no link may match, since a dangling link gives an empty path too.
    const QString target = QFileInfo(node).canonicalFilePath();
    QDir links(hooks.byIdFolder);
    // Sorted by name, so that with several links to one node the same one is picked each time. The
    // choice matters because the link serves as the camera's id.
    const QStringList names = links.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString link = links.filePath(name);
        if (!target.isEmpty() && QFileInfo(link).canonicalFilePath() == target)
            return link;
    }
    return node;
}

// The cameras held by a stream of this process.
std::mutex openCamerasMutex;
QSet<QString> openCameras;

class CameraStream final : public CaptureStream {
public:
    CameraStream(const QString& node, const QString& id, VideoStreamRequest request,
                 std::unique_ptr<CameraPictureDecoder> decoder)
        : m_claim(id)
        , m_request(std::move(request))
        , m_decoder(std::move(decoder))
    {
        // A constructor that throws never gets its destructor run, so the descriptor and the
        // mappings made so far must be released here. The claim is a finished member by then and
        // gives itself up.
        try {
            open(node);
        } catch (...) {
            release();
            throw;
        }
        m_thread.start([this] { run(); });
    }

    ~CameraStream() override
    {
        // The thread reads the mapped buffers and uses the descriptor, so it has to be stopped
        // before they go.
        m_thread.stop();
        release();
    }

    void stop() override { m_thread.stop(); }

private:
    void open(const QString& node)
    {
        // Non-blocking, so that taking a buffer from the driver returns EAGAIN instead of holding
        // up the thread where it could not see a stop.
        m_fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            throw MediaCaptureError(QStringLiteral("The camera can’t be opened: %1.")
                                        .arg(QString::fromLocal8Bit(std::strerror(errno)))
                                        .toStdString());
        // The format has to be settled before buffers are requested, as their size follows from
        // it.
        chooseFormat();
        v4l2_requestbuffers buffers{};
        buffers.count = bufferCount;
        buffers.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffers.memory = V4L2_MEMORY_MMAP;
        // EBUSY: another program is streaming from it.
        if (retryingIoctl(m_fd, VIDIOC_REQBUFS, &buffers) < 0 || buffers.count == 0)
            throw MediaCaptureError(errno == EBUSY ? "The camera is in use by another application."
                                                   : "The camera can’t be prepared.");
        // The driver may grant another number of buffers than asked for and writes it back to
        // count, so the loop goes by that.
        for (quint32 i = 0; i < buffers.count; ++i) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (retryingIoctl(m_fd, VIDIOC_QUERYBUF, &buffer) < 0)
                throw MediaCaptureError("The camera can’t be prepared.");
            void* address = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buffer.m.offset);
            if (address == MAP_FAILED)
                throw MediaCaptureError("The camera can’t be prepared.");
            // Recorded before the buffer is queued, so that release unmaps it even if queuing
            // fails.
            m_buffers.push_back({address, buffer.length});
            if (retryingIoctl(m_fd, VIDIOC_QBUF, &buffer) < 0)
                throw MediaCaptureError("The camera can’t be prepared.");
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (retryingIoctl(m_fd, VIDIOC_STREAMON, &type) < 0)
            throw MediaCaptureError(errno == EBUSY ? "The camera is in use by another application."
                                                   : "The camera can’t be started.");
        m_streaming = true;
    }

    // YUYV when the camera gives it at the size asked for, else Motion JPEG (the only way
    // many USB cameras send large pictures at full rate).
    void chooseFormat()
    {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (retryingIoctl(m_fd, VIDIOC_G_FMT, &format) < 0)
            throw MediaCaptureError("The camera can’t be prepared.");
        for (quint32 pixelFormat : {quint32(V4L2_PIX_FMT_YUYV), quint32(V4L2_PIX_FMT_MJPEG)}) {
            // Each try starts from the camera's current format, so a refused first try leaves
            // nothing behind in the second. With no size requested, the current one is kept.
            v4l2_format wanted = format;
            wanted.fmt.pix.pixelformat = pixelFormat;
            if (!m_request.size.isEmpty()) {
                wanted.fmt.pix.width = static_cast<quint32>(m_request.size.width());
                wanted.fmt.pix.height = static_cast<quint32>(m_request.size.height());
            }
            wanted.fmt.pix.field = V4L2_FIELD_NONE;
            // VIDIOC_S_FMT may succeed and still change what was asked, so the pixel format is
            // compared afterwards.
            if (retryingIoctl(m_fd, VIDIOC_S_FMT, &wanted) == 0 && wanted.fmt.pix.pixelformat == pixelFormat) {
                m_format = pixelFormat == V4L2_PIX_FMT_YUYV ? CameraPictureFormat::yuyv
                                                            : CameraPictureFormat::motionJpeg;
                // The size the driver settled on, which the decoder needs. If 1280 by 720 was
                // asked for and the driver set 640 by 480, pictures are decoded at 640 by 480 and
                // deliverCameraPicture scales them.
                m_size = QSize(int(wanted.fmt.pix.width), int(wanted.fmt.pix.height));
                return;
            }
        }
        throw MediaCaptureError("The camera gives pictures in a format Velmo can’t read.");
    }

    void run()
    {
        while (m_thread.running()) {
            pollfd ready{m_fd, POLLIN, 0};
            const int polled = poll(&ready, 1, pollMilliseconds);
            if (polled < 0 && errno != EINTR)
                return unplugged();
            // A timeout (0) or an interrupted wait only leads back to the check whether the stream
            // still runs.
            if (polled <= 0)
                continue;
            if ((ready.revents & (POLLERR | POLLHUP)) != 0)
                return unplugged();
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (retryingIoctl(m_fd, VIDIOC_DQBUF, &buffer) < 0) {
                // No filled buffer was there after all; wait again rather than end the stream.
                if (errno == EAGAIN)
                    continue;
                return unplugged();
            }
            // A buffer the driver marked as damaged is not shown, but it is still queued again
            // below; otherwise the driver would run out of buffers.
            if (buffer.index < m_buffers.size() && (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0)
                deliver(static_cast<const uchar*>(m_buffers[buffer.index].address), buffer.bytesused);
            // Only after deliver has returned, because the decoder reads straight from the mapped
            // memory and the driver may overwrite a queued buffer.
            if (retryingIoctl(m_fd, VIDIOC_QBUF, &buffer) < 0)
                return unplugged();
        }
    }

    void deliver(const uchar* data, size_t size)
    {
        if (m_thread.running())
            deliverCameraPicture(m_decoder->decode(m_format, data, size, m_size), m_request);
    }

    // Ends the stream from within its own thread. The owner is told only when endedByItself agrees
    // and a callback was given.
    void unplugged()
    {
        if (m_thread.endedByItself() && m_request.onStopped)
            m_request.onStopped(QStringLiteral("The camera was disconnected."));
    }

    // Stops streaming, unmaps, then closes. Setting the descriptor to -1 makes a further call do
    // nothing, and a node that never opened is skipped the same way.
    void release()
    {
        if (m_fd >= 0) {
            if (m_streaming) {
                v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                retryingIoctl(m_fd, VIDIOC_STREAMOFF, &type);
            }
            for (const Mapped& mapped : m_buffers)
                munmap(mapped.address, mapped.length);
            m_buffers.clear();
            close(m_fd);
            m_fd = -1;
        }
    }

    struct Mapped {
        void* address = nullptr;
        size_t length = 0;
    };

    // First member, so the camera is claimed before the node is opened and given up only after the
    // destructor has closed it.
    CameraClaim m_claim;
    VideoStreamRequest m_request;
    int m_fd = -1;
    bool m_streaming = false;
    CameraPictureFormat m_format = CameraPictureFormat::yuyv;
    QSize m_size{};
    std::vector<Mapped> m_buffers{};
    std::unique_ptr<CameraPictureDecoder> m_decoder;
    CaptureThread m_thread;
};

} // namespace

CameraClaim::CameraClaim(QString id) : m_id(std::move(id))
{
    std::lock_guard lock(openCamerasMutex);
    // Throwing here means the destructor does not run for this object, so the id stays in the set
    // for the stream that holds it. The check and the insertion share one lock, so two threads
    // cannot both claim a camera.
    if (openCameras.contains(m_id))
        throw MediaCaptureError("The camera is in use by another recording.");
    openCameras.insert(m_id);
}

CameraClaim::~CameraClaim()
{
    std::lock_guard lock(openCamerasMutex);
    openCameras.remove(m_id);
}

// A null picture, such as a failed decode would give, is dropped without a word and the stream
// goes on.
void deliverCameraPicture(QImage picture, const VideoStreamRequest& request)
{
    if (picture.isNull() || !request.onFrame)
        return;
    // The proportions are not kept: 640 by 480 delivered at 1280 by 720 is stretched sideways.
    if (!request.size.isEmpty() && picture.size() != request.size)
        picture = picture.scaled(request.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Without a clock from the request, each frame carries time 0.
    request.onFrame(CaptureFrame{std::move(picture), request.clock ? request.clock() : 0});
}

std::vector<CameraNode> cameraNodes(const CameraHooks& hooks)
{
    std::vector<CameraNode> cameras;
    for (const QString& path : videoNodes(hooks)) {
        const NodeProbe probed = probe(hooks, path);
        // Nodes that could not be opened or queried are left out, so a camera without access
        // rights does not appear here; cameraAccess tells that case apart.
        if (probed.error != 0 || (probed.capabilities & V4L2_CAP_VIDEO_CAPTURE) == 0)
            continue;
        const QString name = probed.card.isEmpty() ? QFileInfo(path).fileName() : probed.card;
        cameras.push_back({path, {stableID(hooks, path), name}});
    }
    return cameras;
}

bool cameraAccess(const CameraHooks& hooks)
{
    const QStringList nodes = videoNodes(hooks);
    if (nodes.isEmpty())
        return true; // nothing refuses: there is simply no camera
    for (const QString& path : nodes) {
        const int error = probe(hooks, path).error;
        // Only a refusal for lack of rights counts. With one node giving EACCES and another EBUSY
        // the answer is true, as the second was not refused.
        if (error != EACCES && error != EPERM)
            return true;
    }
    return false;
}

std::unique_ptr<CameraPictureDecoder> makeCameraDecoder(const CameraPictureDecoders& decoders)
{
    // Both an empty function and one that returns null end in the error below.
    std::unique_ptr<CameraPictureDecoder> decoder = decoders ? decoders() : nullptr;
    if (!decoder)
        throw MediaCaptureError("The camera gives pictures in a format Velmo can’t read.");
    return decoder;
}

std::unique_ptr<CaptureStream> openCamera(const CameraHooks& hooks, const QString& deviceID, VideoStreamRequest request,
                                          const CameraPictureDecoders& decoders)
{
    // The nodes are probed afresh on each call, so a camera plugged in since the last listing is
    // found. A node path is accepted as well as an id, but the claim is made on the listed id, so
    // both ways of naming a camera exclude each other. The decoder is made before the stream, so a
    // missing one throws before anything is claimed or opened.
    for (const CameraNode& node : cameraNodes(hooks))
        if (node.device.id == deviceID || node.path == deviceID)
            return std::make_unique<CameraStream>(node.path, node.device.id, std::move(request),
                                                  makeCameraDecoder(decoders));
    throw MediaCaptureError("No camera is connected. Turn Camera off or connect one.");
}

} // namespace velmo::v4l2
