#include "scanner/CameraViewImage.h"
#include "scanner/Luminance.h"
#include "scanner/ScannerLog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVideoFrameFormat>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

Q_LOGGING_CATEGORY(lcScanner, "plant.scanner", QtInfoMsg)

namespace
{

using PF = QVideoFrameFormat::PixelFormat;

// Where the samples of a YUV frame lie in its mapped planes. Rows may run backwards (negative strides)
// for frames stored bottom to top.
struct TYuvLayout {
    const uchar *Y = nullptr; // first luminance byte of the top row
    qsizetype YStride = 0;
    const uchar *U = nullptr; // first blue-difference byte of the top chroma row
    const uchar *V = nullptr; // first red-difference byte of the top chroma row
    qsizetype CStride = 0;
    int CStep = 1;   // bytes between horizontally neighbouring chroma samples
    int CShiftY = 1; // 1: one chroma row for two pixel rows (4:2:0), 0: one per row (4:2:2)
};

// The luminance step of the packed formats is 2 bytes, of the planar ones 1; chroma is always half
// width.
bool YuvLayout(const QVideoFrame &AFrame, TYuvLayout &L, int &AYStep)
{
    const int h = AFrame.height();
    const int chromaRows = (h + 1) / 2;
    switch (AFrame.pixelFormat()) {
    case PF::Format_NV12:
    case PF::Format_NV21:
        if (AFrame.planeCount() < 2)
            return false;
        AYStep = 1;
        L.Y = AFrame.bits(0);
        L.YStride = AFrame.bytesPerLine(0);
        L.U = AFrame.bits(1) + (AFrame.pixelFormat() == PF::Format_NV21 ? 1 : 0);
        L.V = AFrame.bits(1) + (AFrame.pixelFormat() == PF::Format_NV21 ? 0 : 1);
        L.CStride = AFrame.bytesPerLine(1);
        L.CStep = 2;
        L.CShiftY = 1;
        break;
    case PF::Format_YUV420P:
    case PF::Format_YV12: {
        if (AFrame.planeCount() < 3 || AFrame.bytesPerLine(1) != AFrame.bytesPerLine(2))
            return false;
        const bool yv12 = AFrame.pixelFormat() == PF::Format_YV12; // V plane before U
        AYStep = 1;
        L.Y = AFrame.bits(0);
        L.YStride = AFrame.bytesPerLine(0);
        L.U = AFrame.bits(yv12 ? 2 : 1);
        L.V = AFrame.bits(yv12 ? 1 : 2);
        L.CStride = AFrame.bytesPerLine(1);
        L.CStep = 1;
        L.CShiftY = 1;
        break;
    }
    case PF::Format_YUYV: // Y0 U Y1 V
    case PF::Format_UYVY: // U Y0 V Y1
    {
        const bool yuyv = AFrame.pixelFormat() == PF::Format_YUYV;
        AYStep = 2;
        const uchar *bits = AFrame.bits(0);
        L.Y = bits + (yuyv ? 0 : 1);
        L.YStride = AFrame.bytesPerLine(0);
        L.U = bits + (yuyv ? 1 : 0);
        L.V = bits + (yuyv ? 3 : 2);
        L.CStride = L.YStride;
        L.CStep = 4;
        L.CShiftY = 0;
        break;
    }
    default:
        return false;
    }
    if (!L.Y || !L.U || !L.V)
        return false;
    if (AFrame.surfaceFormat().scanLineDirection() == QVideoFrameFormat::BottomToTop) {
        const int rows = L.CShiftY ? chromaRows : h;
        L.Y += (h - 1) * L.YStride;
        L.YStride = -L.YStride;
        L.U += (rows - 1) * L.CStride;
        L.V += (rows - 1) * L.CStride;
        L.CStride = -L.CStride;
    }
    return true;
}

// One row of pixels from its luminance and chroma samples: BT.601 limited range to 0xffRRGGBB in integer
// math, a loop the compiler turns into vector instructions.
void RowToRgb(const uchar *AY, const uchar *AU, const uchar *AV, int ACount, QRgb *AOut)
{
    for (int i = 0; i < ACount; ++i) {
        const int c = 298 * (int(AY[i]) - 16) + 128, d = int(AU[i]) - 128, e = int(AV[i]) - 128;
        const int r = std::clamp((c + 409 * e) >> 8, 0, 255);
        const int g = std::clamp((c - 100 * d - 208 * e) >> 8, 0, 255);
        const int b = std::clamp((c + 516 * d) >> 8, 0, 255);
        AOut[i] = 0xff000000u | uint(r) << 16 | uint(g) << 8 | uint(b);
    }
}

// Fills AOut (AOut.width() * n by AOut.height() * n frame pixels): for each square of n x n pixels the
// average luminance and the chroma sample under the square's middle. n 1 gives each frame pixel. The
// common steps are compiled for their own N (0: any step, from n).
template <int YStep, int N> void Convert(const TYuvLayout &L, int AStep, QImage &AOut)
{
    const int n = N ? N : AStep;
    const int ow = AOut.width(), oh = AOut.height(), sw = ow * n;
    // Rounded average by a multiply: exact for squares up to 11 x 11.
    constexpr int kShift = 22;
    const quint32 mul = ((1u << kShift) + quint32(n * n) - 1) / quint32(n * n);
    const quint32 half = quint32(n * n) / 2;
    std::vector<quint16> columns(static_cast<std::size_t>(sw));   // luminance sums of n rows, per column
    std::vector<uchar> samples(static_cast<std::size_t>(ow) * 3); // luminance, U, V of one output row
    uchar *luma = samples.data(), *us = luma + ow, *vs = us + ow;
    const int mid = n / 2;
    for (int oy = 0; oy < oh; ++oy) {
        const int y0 = oy * n;
        const uchar *row = L.Y + qsizetype(y0) * L.YStride;
        if (n == 1) {
            for (int x = 0; x < ow; ++x)
                luma[x] = row[x * YStep];
        } else {
            for (int x = 0; x < sw; ++x)
                columns[std::size_t(x)] = row[x * YStep];
            for (int k = 1; k < n; ++k) {
                row += L.YStride;
                for (int x = 0; x < sw; ++x)
                    columns[std::size_t(x)] = quint16(columns[std::size_t(x)] + row[x * YStep]);
            }
            const quint16 *col = columns.data();
            for (int ox = 0; ox < ow; ++ox, col += n) {
                quint32 sum = 0;
                for (int k = 0; k < n; ++k)
                    sum += col[k];
                luma[ox] = uchar(((sum + half) * mul) >> kShift);
            }
        }
        const qsizetype chromaRow = qsizetype((y0 + mid) >> L.CShiftY) * L.CStride;
        const uchar *u = L.U + chromaRow, *v = L.V + chromaRow;
        for (int ox = 0; ox < ow; ++ox) {
            const int c = ((ox * n + mid) >> 1) * L.CStep;
            us[ox] = u[c];
            vs[ox] = v[c];
        }
        RowToRgb(luma, us, vs, ow, reinterpret_cast<QRgb *>(AOut.scanLine(oy)));
    }
}

template <int YStep> void ConvertStep(const TYuvLayout &L, int n, QImage &AOut)
{
    switch (n) {
    case 1:
        return Convert<YStep, 1>(L, n, AOut);
    case 2:
        return Convert<YStep, 2>(L, n, AOut);
    case 3:
        return Convert<YStep, 3>(L, n, AOut);
    case 4:
        return Convert<YStep, 4>(L, n, AOut);
    default:
        return Convert<YStep, 0>(L, n, AOut);
    }
}

// The view image of a camera YUV frame by our own loop; empty for another format or an unmappable frame.
QImage YuvViewImage(const QVideoFrame &AFrame, int ADisplayWidth)
{
    switch (AFrame.pixelFormat()) {
    case PF::Format_NV12:
    case PF::Format_NV21:
    case PF::Format_YUV420P:
    case PF::Format_YV12:
    case PF::Format_YUYV:
    case PF::Format_UYVY:
        break;
    default:
        return {};
    }
    const int w = AFrame.width(), h = AFrame.height();
    if (w <= 0 || h <= 0)
        return {};
    QVideoFrame frame(AFrame);
    if (!frame.map(QVideoFrame::ReadOnly))
        return {};
    QImage image;
    TYuvLayout layout;
    int yStep = 1;
    if (YuvLayout(frame, layout, yStep)) {
        const int n = std::min({ViewScaleFactor(w, ADisplayWidth), w, h});
        image = QImage(w / n, h / n, QImage::Format_RGB32);
        if (!image.isNull()) {
            if (yStep == 1)
                ConvertStep<1>(layout, n, image);
            else
                ConvertStep<2>(layout, n, image);
        }
    }
    frame.unmap();
    return image;
}

// RGB frames shown in place: the image keeps the mapped frame alive and unmaps it when released.
QImage MappedRgbImage(const QVideoFrame &AFrame)
{
    const QImage::Format format = QVideoFrameFormat::imageFormatFromPixelFormat(AFrame.pixelFormat());
    if (format == QImage::Format_Invalid)
        return {};
    auto *mapped = new QVideoFrame(AFrame);
    if (!mapped->map(QVideoFrame::ReadOnly)) {
        delete mapped;
        return {};
    }
    const QImage image(
        static_cast<const uchar *>(mapped->bits(0)), mapped->width(), mapped->height(),
        mapped->bytesPerLine(0), format,
        [](void *AInfo) {
            auto *f = static_cast<QVideoFrame *>(AInfo);
            f->unmap();
            delete f;
        },
        mapped);
    // QImage has no rows running backwards: a frame stored bottom to top is turned over in a copy.
    if (AFrame.surfaceFormat().scanLineDirection() == QVideoFrameFormat::BottomToTop)
        return image.mirrored(false, true);
    return image;
}

} // namespace

int ViewScaleFactor(int AFrameWidth, int ADisplayWidth)
{
    if (ADisplayWidth <= 0 || AFrameWidth <= ADisplayWidth)
        return 1;
    const int nearest = (AFrameWidth + ADisplayWidth / 2) / ADisplayWidth;
    return std::clamp(nearest, 1, kViewMaxScaleFactor);
}

QImage FrameViewImage(const QVideoFrame &AFrame, int ADisplayWidth)
{
    QImage image = YuvViewImage(AFrame, ADisplayWidth);
    if (!image.isNull())
        return image;
    image = MappedRgbImage(AFrame);
    if (!image.isNull())
        return image;
    // Qt's own conversion needs the GUI application (it crashes without one); a program without it (a
    // tool) is shown the luminance in grey.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return AFrame.toImage();
    TLuminanceImage lum;
    if (!CopyLuminance(AFrame, lum))
        return {};
    QImage grey(lum.Width, lum.Height, QImage::Format_Grayscale8);
    for (int y = 0; y < lum.Height; ++y)
        std::memcpy(grey.scanLine(y), lum.Pixels.data() + std::size_t(y) * std::size_t(lum.Width),
                    std::size_t(lum.Width));
    return grey;
}

TCameraViewImage::TCameraViewImage(QObject *AParent) : QObject(AParent)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            FDisplayWidth = int(std::lround(kCameraViewLogicalWidth * screen->devicePixelRatio()));
    }
}

void TCameraViewImage::SetImage(const QImage &AImage)
{
    FImage = AImage;
    emit ImageChanged();
}

void TCameraViewImage::ShowFrame(const QVideoFrame &AFrame)
{
    SetImage(FrameViewImage(AFrame, FDisplayWidth));
}

void TCameraViewImage::Clear()
{
    FImage = QImage();
    emit ImageChanged();
}

void TCameraViewImage::SetDisplayWidth(int ADevicePixels)
{
    FDisplayWidth = std::max(0, ADevicePixels);
}

void TCameraViewImage::SetScanArea(const QRectF &AArea)
{
    const QRectF area = AArea.normalized().intersected(QRectF(0, 0, 1, 1));
    if (area == FScanArea)
        return;
    FScanArea = area;
    emit ScanAreaChanged();
}

QRect TCameraViewImage::ScanAreaInImage() const
{
    if (FImage.isNull())
        return {};
    const qreal w = FImage.width(), h = FImage.height();
    return QRectF(FScanArea.x() * w, FScanArea.y() * h, FScanArea.width() * w, FScanArea.height() * h)
        .toRect();
}
