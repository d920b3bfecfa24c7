#pragma once

#include <QObject>
#include <QString>
#include <QVideoFrame>

#include <functional>
#include <vector>

// Capture settings the camera scanner asks for; a source honours what its device offers.
enum class TCameraQuality { LowQuality, MediumQuality, HighQuality, PhotoQuality };
enum class TCameraKind { Default, FrontCamera, BackCamera };
enum class TFocusMode { AutoFocus, ContinuousAutoFocus, Locked };
// Why a source could not deliver frames.
// NoFrames: the camera started but sends no pictures.
enum class TFrameSourceError { NoCamera, CameraFailed, NoFrames };

// Where camera frames come from: the platform camera, or a folder of images played as frames.
//
// FrameReady and Failed are emitted on the thread the source lives on (the user-interface thread): a
// source whose device delivers on a capture thread hands its frames over itself. SetActive reports failure
// through Failed (no camera, a camera that does not start), never by throwing. The permission request of the
// platform lives here too: on Linux it is answered at once with one granted result per permission; sources
// for tests may refuse.
class IFrameSource : public QObject
{
    Q_OBJECT
public:
    using TGrantResults = std::vector<bool>;
    using TPermissionResult =
        std::function<void(const QStringList &APermissions, const TGrantResults &AGrantResults)>;
    // Called when the user should be told why the permission is needed; APostRationale lets the request
    // go on once the explanation was shown.
    using TPermissionRationale =
        std::function<void(const QStringList &APermissions, const std::function<void()> &APostRationale)>;

    explicit IFrameSource(QObject *AParent = nullptr) : QObject(AParent) {}
    ~IFrameSource() override = default;

    // The platform's camera permission identifier; empty where there is no permission model.
    virtual QString CameraPermission() const { return {}; }
    // Asks for the permissions. The default answers at once, granting each.
    virtual void RequestPermissions(const QStringList &APermissions, const TPermissionResult &AResult,
                                    const TPermissionRationale &ARationale);

    virtual void SetQuality(TCameraQuality) {}
    virtual void SetKind(TCameraKind) {}
    virtual void SetFocusMode(TFocusMode) {}

    // Starts or stops delivering frames. SetActive(true) on an active source and SetActive(false) on an
    // inactive one do nothing.
    virtual void SetActive(bool AActive) = 0;
    virtual bool IsActive() const = 0;

    // Torch (lamp) of the camera; sources without one report false and ignore SetTorch.
    virtual bool HasTorch() const { return false; }
    virtual void SetTorch(bool) {}
    virtual bool Torch() const { return false; }

signals:
    void FrameReady(const QVideoFrame &AFrame);
    // The source could not start or stopped on an error; ADetail is the device's own text (may be empty).
    // The source is inactive afterwards.
    void Failed(TFrameSourceError AError, const QString &ADetail);
};
