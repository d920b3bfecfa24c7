#pragma once

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QVideoFrame>

#include "scanner/GuardedDecode.h"

// The width of the terminal's window in logical pixels: the camera view is shown at this width.
constexpr int kCameraViewLogicalWidth = 419;
// The largest downscaling step of the view image.
constexpr int kViewMaxScaleFactor = 8;

// The whole-number downscaling step for showing a frame AFrameWidth pixels wide at ADisplayWidth device
// pixels: the step whose result is nearest to the displayed width (1 when the frame is not wider, or when
// the displayed width is unknown).
int ViewScaleFactor(int AFrameWidth, int ADisplayWidth);

// The picture of a frame for the view, about ADisplayWidth device pixels wide (0: the frame's width).
// The YUV formats cameras deliver (NV12, NV21, YUV420P, YV12, YUYV, UYVY) are converted here by a plain
// loop from the mapped planes, downscaled by ViewScaleFactor (luminance averaged over each square of
// pixels, the colour of the square's middle; BT.601 limited range, as Qt converts them); RGB frames are
// shown in place at full size (the image keeps the mapped frame alive; one stored bottom to top is
// turned over in a copy); other formats go through Qt's own
// conversion, at full size. Rows stored bottom to top come out the right way up, as from Qt's conversion.
QImage FrameViewImage(const QVideoFrame &AFrame, int ADisplayWidth);

// The camera view image: the non-widget sink that camera frames are drawn into. It holds the latest
// picture and announces each new one; the window shows it (a QLabel pixmap or its own painting) at its
// display width and may draw the scan-area outline over it. Lives on the user-interface thread.
class TCameraViewImage : public QObject
{
    Q_OBJECT
public:
    explicit TCameraViewImage(QObject *AParent = nullptr);

    // The latest frame as drawn; empty before the first frame.
    const QImage &Image() const { return FImage; }
    // Replaces the picture and emits ImageChanged. The image is shared, not copied.
    void SetImage(const QImage &AImage);
    // Draws a camera frame (FrameViewImage at the display width) and emits ImageChanged.
    void ShowFrame(const QVideoFrame &AFrame);
    // Empties the picture (emits ImageChanged).
    void Clear();

    // The width in device pixels at which the window shows the picture; camera frames are drawn at about
    // this width. By default the window's width times the primary screen's device pixel ratio; 0 draws
    // frames at their own width. The window sets it when its size or screen changes.
    int DisplayWidth() const { return FDisplayWidth; }
    void SetDisplayWidth(int ADevicePixels);

    // The scan-area outline in coordinates relative to the image (0..1 on both axes). It guides the
    // worker's aim: zxing-cpp reads the whole frame, the second decoder (ZBar) this area.
    QRectF ScanArea() const { return FScanArea; }
    void SetScanArea(const QRectF &AArea);
    // The outline in pixels of the current image (empty while there is no image).
    QRect ScanAreaInImage() const;

signals:
    void ImageChanged();
    void ScanAreaChanged();

private:
    QImage FImage;
    QRectF FScanArea = DefaultScanArea();
    int FDisplayWidth = kCameraViewLogicalWidth;
};
