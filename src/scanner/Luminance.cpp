#include "scanner/Luminance.h"

#include <QVideoFrameFormat>

#include <cstring>

namespace
{

using PF = QVideoFrameFormat::PixelFormat;

// Strides are signed: a frame stored bottom to top is read from its last stored row upwards, so that
// the copy is always the right way up.

// Copies AHeight rows of AWidth bytes from a plane with stride AStride.
void CopyPlane(const uchar *ASrc, qsizetype AStride, int AWidth, int AHeight, std::uint8_t *ADst)
{
    if (AStride == AWidth) {
        std::memcpy(ADst, ASrc, std::size_t(AWidth) * std::size_t(AHeight));
        return;
    }
    for (int y = 0; y < AHeight; ++y)
        std::memcpy(ADst + std::size_t(y) * std::size_t(AWidth), ASrc + qsizetype(y) * AStride,
                    std::size_t(AWidth));
}

// Every AStep-th byte starting at AOffset of each row (packed YUV, 16-bit luminance).
void CopyStrided(const uchar *ASrc, qsizetype AStride, int AWidth, int AHeight, int AStep, int AOffset,
                 std::uint8_t *ADst)
{
    for (int y = 0; y < AHeight; ++y) {
        const uchar *s = ASrc + qsizetype(y) * AStride + AOffset;
        std::uint8_t *d = ADst + std::size_t(y) * std::size_t(AWidth);
        for (int x = 0; x < AWidth; ++x)
            d[x] = s[std::size_t(x) * std::size_t(AStep)];
    }
}

// RGB to luminance (BT.601 weights in 8-bit fixed point), a plain loop over 4-byte pixels whose red,
// green and blue bytes sit at the given offsets.
void CopyRgb(const uchar *ASrc, qsizetype AStride, int AWidth, int AHeight, int AR, int AG, int AB,
             std::uint8_t *ADst)
{
    for (int y = 0; y < AHeight; ++y) {
        const uchar *s = ASrc + qsizetype(y) * AStride;
        std::uint8_t *d = ADst + std::size_t(y) * std::size_t(AWidth);
        for (int x = 0; x < AWidth; ++x, s += 4)
            d[x] = std::uint8_t((77u * s[AR] + 150u * s[AG] + 29u * s[AB] + 128u) >> 8);
    }
}

// Byte offsets of red, green and blue in the 4-byte RGB formats (byte order in memory).
bool RgbOffsets(PF AFormat, int &R, int &G, int &B)
{
    switch (AFormat) {
    case PF::Format_ARGB8888:
    case PF::Format_ARGB8888_Premultiplied:
    case PF::Format_XRGB8888:
        R = 1, G = 2, B = 3;
        return true;
    case PF::Format_BGRA8888:
    case PF::Format_BGRA8888_Premultiplied:
    case PF::Format_BGRX8888:
        R = 2, G = 1, B = 0;
        return true;
    case PF::Format_ABGR8888:
    case PF::Format_XBGR8888:
        R = 3, G = 2, B = 1;
        return true;
    case PF::Format_RGBA8888:
    case PF::Format_RGBX8888:
        R = 0, G = 1, B = 2;
        return true;
    default:
        return false;
    }
}

void Resize(TLuminanceImage &ADest, int AWidth, int AHeight)
{
    ADest.Width = AWidth;
    ADest.Height = AHeight;
    ADest.Pixels.resize(std::size_t(AWidth) * std::size_t(AHeight));
}

void MakeEmpty(TLuminanceImage &ADest)
{
    ADest.Width = ADest.Height = 0;
    ADest.Pixels.clear();
}

} // namespace

bool CopyLuminance(const QImage &AImage, TLuminanceImage &ADest)
{
    if (AImage.isNull()) {
        MakeEmpty(ADest);
        return false;
    }
    const int w = AImage.width(), h = AImage.height();
    switch (AImage.format()) {
    case QImage::Format_Grayscale8:
        Resize(ADest, w, h);
        CopyPlane(AImage.constBits(), int(AImage.bytesPerLine()), w, h, ADest.Pixels.data());
        return true;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // 0xAARRGGBB words: blue, green, red, alpha in memory on little-endian machines.
        Resize(ADest, w, h);
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
            CopyRgb(AImage.constBits(), int(AImage.bytesPerLine()), w, h, 2, 1, 0, ADest.Pixels.data());
        else
            CopyRgb(AImage.constBits(), int(AImage.bytesPerLine()), w, h, 1, 2, 3, ADest.Pixels.data());
        return true;
    default:
        return CopyLuminance(AImage.convertToFormat(QImage::Format_RGB32), ADest);
    }
}

bool CopyLuminance(const QVideoFrame &AFrame, TLuminanceImage &ADest)
{
    QVideoFrame frame(AFrame);
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly)) {
        MakeEmpty(ADest);
        return false;
    }
    const int w = frame.width(), h = frame.height();
    const uchar *bits = frame.bits(0);
    qsizetype stride = frame.bytesPerLine(0);
    if (bits && h > 0 && frame.surfaceFormat().scanLineDirection() == QVideoFrameFormat::BottomToTop) {
        bits += qsizetype(h - 1) * stride;
        stride = -stride;
    }
    const PF format = frame.pixelFormat();
    int r = 0, g = 0, b = 0;
    bool done = true;
    if (w <= 0 || h <= 0 || !bits) {
        done = false;
    } else {
        switch (format) {
        // Planar and semi-planar YUV: the first plane is the luminance.
        case PF::Format_YUV420P:
        case PF::Format_YUV422P:
        case PF::Format_YV12:
        case PF::Format_NV12:
        case PF::Format_NV21:
        case PF::Format_IMC1:
        case PF::Format_IMC2:
        case PF::Format_IMC3:
        case PF::Format_IMC4:
        case PF::Format_Y8:
            Resize(ADest, w, h);
            CopyPlane(bits, stride, w, h, ADest.Pixels.data());
            break;
        // 16-bit luminance, little-endian words: the high byte.
        case PF::Format_P010:
        case PF::Format_P016:
        case PF::Format_Y16:
            Resize(ADest, w, h);
            CopyStrided(bits, stride, w, h, 2, 1, ADest.Pixels.data());
            break;
        // Packed YUV: the Y bytes.
        case PF::Format_YUYV:
            Resize(ADest, w, h);
            CopyStrided(bits, stride, w, h, 2, 0, ADest.Pixels.data());
            break;
        case PF::Format_UYVY:
            Resize(ADest, w, h);
            CopyStrided(bits, stride, w, h, 2, 1, ADest.Pixels.data());
            break;
        case PF::Format_AYUV:
        case PF::Format_AYUV_Premultiplied:
            Resize(ADest, w, h);
            CopyStrided(bits, stride, w, h, 4, 1, ADest.Pixels.data());
            break;
        default:
            if (RgbOffsets(format, r, g, b)) {
                Resize(ADest, w, h);
                CopyRgb(bits, stride, w, h, r, g, b, ADest.Pixels.data());
            } else {
                done = false;
            }
        }
    }
    frame.unmap();
    if (done)
        return true;
    // Compressed or exotic formats: the frame's own conversion.
    if (w > 0 && h > 0) {
        const QImage image = AFrame.toImage();
        if (!image.isNull())
            return CopyLuminance(image, ADest);
    }
    MakeEmpty(ADest);
    return false;
}
