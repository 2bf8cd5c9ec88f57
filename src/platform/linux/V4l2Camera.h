#pragma once

#include "platform/CameraPictureDecoder.h"
#include "platform/MediaCapture.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmo::v4l2 {

// What opening a device node told: the error number when it did not open, else the driver's
// name for the device and its capabilities (V4L2_CAP_*).
struct NodeProbe {
    int error = 0;
    QString card{};
    quint32 capabilities = 0;
};

// Where the cameras are looked for, and how a node is probed; tests point these at a folder
// of their own and answer for nodes that do not exist.
struct CameraHooks {
    QString deviceFolder = QStringLiteral("/dev");
    QString byIdFolder = QStringLiteral("/dev/v4l/by-id");
    std::function<NodeProbe(const QString& path)> probe{}; // empty: open and ask the driver
};

struct CameraNode {
    QString path{}; // /dev/videoN
    CaptureDevice device{}; // id: the by-id link to the node when there is one, else the path
};

// The video nodes that capture pictures, in node order (a camera's metadata node is left out).
std::vector<CameraNode> cameraNodes(const CameraHooks& hooks);

// Whether cameras may be used: false only when nodes exist and every one refused to open.
bool cameraAccess(const CameraHooks& hooks);

// A camera held by one stream of this process: V4L2 lets a node be opened many times, but one
// stream at a time owns its pictures. Throws MediaCaptureError when another stream holds it.
class CameraClaim {
public:
    explicit CameraClaim(QString id);
    ~CameraClaim();
    CameraClaim(const CameraClaim&) = delete;
    CameraClaim& operator=(const CameraClaim&) = delete;

private:
    QString m_id;
};

// Hands a converted picture to the stream's owner, scaled to the size it asked for, if any.
void deliverCameraPicture(QImage picture, const VideoStreamRequest& request);

// A decoder from `decoders` for one stream; throws MediaCaptureError when there is none, since
// no picture of the camera could be read.
std::unique_ptr<CameraPictureDecoder> makeCameraDecoder(const CameraPictureDecoders& decoders);

// Opens the camera `deviceID` (as cameraNodes lists it), its pictures turned into BGRA by a
// decoder from `decoders`. One stream per camera at a time: a second open of the same camera
// throws MediaCaptureError.
std::unique_ptr<CaptureStream> openCamera(const CameraHooks& hooks, const QString& deviceID, VideoStreamRequest request,
                                          const CameraPictureDecoders& decoders);

} // namespace velmo::v4l2
