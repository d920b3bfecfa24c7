// The camera view's picture of a frame: our own YUV conversion against Qt's, per format, scale step and
// row order; the choice of the scale step; formats left to Qt.

#include "scanner/CameraViewImage.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace
{

using PF = QVideoFrameFormat::PixelFormat;

struct TYuv {
    uchar Y, U, V;
};

// A frame of 4 x 2 patches of 18 x 18 pixels: 72 pixels is not a multiple of Qt's 16-byte row alignment,
// so the planes have padding at the end of each row. Every patch has its own colour, so a picture turned
// or mirrored, or with its chroma planes swapped, shows up at the patch positions.
constexpr int kPatch = 18, kCols = 4, kRows = 2, kW = kCols * kPatch, kH = kRows * kPatch;
const TYuv kPatches[kRows][kCols] = {
    {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {235, 128, 128}},   // red, green, blue, white
    {{210, 16, 146}, {170, 166, 16}, {106, 202, 222}, {16, 128, 128}}, // yellow, cyan, magenta, black
};

// Writes the Y of one pixel and the chroma of its sample into a mapped frame.
using TPut = std::function<void(QVideoFrame &, int x, int y, TYuv)>;

TPut SemiPlanar(bool AVFirst)
{
    return [=](QVideoFrame &f, int x, int y, TYuv c) {
        f.bits(0)[y * f.bytesPerLine(0) + x] = c.Y;
        uchar *uv = f.bits(1) + (y / 2) * f.bytesPerLine(1) + (x / 2) * 2;
        uv[AVFirst ? 1 : 0] = c.U;
        uv[AVFirst ? 0 : 1] = c.V;
    };
}

TPut Planar(bool AVFirst)
{
    return [=](QVideoFrame &f, int x, int y, TYuv c) {
        f.bits(0)[y * f.bytesPerLine(0) + x] = c.Y;
        f.bits(AVFirst ? 2 : 1)[(y / 2) * f.bytesPerLine(1) + x / 2] = c.U;
        f.bits(AVFirst ? 1 : 2)[(y / 2) * f.bytesPerLine(2) + x / 2] = c.V;
    };
}

TPut Packed(bool AYFirst)
{
    return [=](QVideoFrame &f, int x, int y, TYuv c) {
        uchar *pair = f.bits(0) + y * f.bytesPerLine(0) + (x / 2) * 4;
        if (AYFirst) { // Y0 U Y1 V
            pair[(x % 2) * 2] = c.Y;
            pair[1] = c.U;
            pair[3] = c.V;
        } else { // U Y0 V Y1
            pair[1 + (x % 2) * 2] = c.Y;
            pair[0] = c.U;
            pair[2] = c.V;
        }
    };
}

QVideoFrame MakeFrame(PF AFormat, const TPut &APut, const std::function<TYuv(int x, int y)> &APixel,
                      bool ABottomToTop = false)
{
    QVideoFrameFormat format(QSize(kW, kH), AFormat);
    if (ABottomToTop)
        format.setScanLineDirection(QVideoFrameFormat::BottomToTop);
    QVideoFrame frame(format);
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int p = 0; p < frame.planeCount(); ++p)
        std::memset(frame.bits(p), 0xA5, std::size_t(frame.mappedBytes(p)));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            APut(frame, x, y, APixel(x, y));
    frame.unmap();
    return frame;
}

TYuv PatchAt(int x, int y)
{
    return kPatches[y / kPatch][x / kPatch];
}

::testing::AssertionResult Near(QRgb AOurs, QRgb AQts, int ATolerance)
{
    const int d = std::max({std::abs(qRed(AOurs) - qRed(AQts)), std::abs(qGreen(AOurs) - qGreen(AQts)),
                            std::abs(qBlue(AOurs) - qBlue(AQts))});
    if (d <= ATolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ours " << std::hex << AOurs << ", Qt's " << AQts;
}

struct TFormatCase {
    const char *Name;
    PF Format;
    TPut Put;
};

const TFormatCase kFormats[] = {
    {"NV12", PF::Format_NV12, SemiPlanar(false)},   {"NV21", PF::Format_NV21, SemiPlanar(true)},
    {"YUV420P", PF::Format_YUV420P, Planar(false)}, {"YV12", PF::Format_YV12, Planar(true)},
    {"YUYV", PF::Format_YUYV, Packed(true)},        {"UYVY", PF::Format_UYVY, Packed(false)},
};

} // namespace

TEST(ViewImage, YuvFramesMatchQtsConversionAtEveryScaleStep)
{
    // Display width -> scale step: 72 -> 1, 36 -> 2, 24 -> 3, 18 -> 4 (boxes straddle the patch edges).
    const struct {
        int displayWidth, step;
    } steps[] = {{0, 1}, {kW, 1}, {kW / 2, 2}, {kW / 3, 3}, {kW / 4, 4}};
    for (const TFormatCase &f : kFormats) {
        for (bool bottomToTop : {false, true}) {
            const QVideoFrame frame = MakeFrame(f.Format, f.Put, PatchAt, bottomToTop);
            const QImage qts = frame.toImage();
            ASSERT_EQ(qts.size(), QSize(kW, kH));
            for (const auto &s : steps) {
                SCOPED_TRACE(std::string(f.Name) + (bottomToTop ? " bottom to top" : "") +
                             ", display width " + std::to_string(s.displayWidth));
                const QImage ours = FrameViewImage(frame, s.displayWidth);
                ASSERT_EQ(ours.size(), QSize(kW / s.step, kH / s.step));
                for (int py = 0; py < kRows; ++py) {
                    for (int px = 0; px < kCols; ++px) {
                        const int cx = px * kPatch + kPatch / 2, cy = py * kPatch + kPatch / 2;
                        EXPECT_TRUE(Near(ours.pixel(cx / s.step, cy / s.step), qts.pixel(cx, cy), 2))
                            << "patch " << px << "," << py;
                    }
                }
            }
        }
    }
}

TEST(ViewImage, FineDetailIsAveragedNotPicked)
{
    // Grey stripes one pixel wide, black and white: a downscaled picture shows the mean grey, where
    // picking single pixels would show black or white (or moving bars as the camera moves).
    const auto stripes = [](int x, int) { return x % 2 ? TYuv{235, 128, 128} : TYuv{16, 128, 128}; };
    for (const TFormatCase &f : kFormats) {
        SCOPED_TRACE(f.Name);
        const QImage ours = FrameViewImage(MakeFrame(f.Format, f.Put, stripes), kW / 2);
        ASSERT_EQ(ours.width(), kW / 2);
        for (int x = 0; x < ours.width(); ++x)
            ASSERT_NEAR(qGray(ours.pixel(x, 0)), 128, 2) << "at " << x;
    }
}

TEST(ViewImage, OtherFormatsAreShownAtFullSizeAsQtConvertsThem)
{
    const PF formats[] = {PF::Format_XRGB8888, PF::Format_BGRA8888, PF::Format_AYUV, PF::Format_Y8};
    for (PF format : formats) {
        SCOPED_TRACE(int(format));
        QVideoFrame frame(QVideoFrameFormat(QSize(kW, kH), format));
        ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
        for (int p = 0; p < frame.planeCount(); ++p)
            for (qsizetype i = 0; i < frame.mappedBytes(p); ++i)
                frame.bits(p)[i] = uchar(i * 7 + p * 50);
        frame.unmap();
        const QImage qts = frame.toImage();
        const QImage ours = FrameViewImage(frame, kW / 3);
        ASSERT_EQ(ours.size(), QSize(kW, kH));
        for (int y = 0; y < kH; y += 5)
            for (int x = 0; x < kW; x += 5)
                ASSERT_TRUE(Near(ours.pixel(x, y), qts.pixel(x, y), 0)) << "at " << x << "," << y;
    }
}

TEST(ViewImage, TheScaleStepBringsTheFrameNearestToTheDisplayedWidth)
{
    const struct {
        int frameWidth, displayWidth, step;
    } cases[] = {
        {1280, 419, 3}, // 426 pixels for a window 419 wide
        {1280, 838, 2}, // device pixel ratio 2: 640
        {1920, 419, 5}, // 384
        {640, 419, 2},  // 320 is nearer than 640
        {419, 419, 1},  // as wide as the display
        {320, 419, 1},  // never enlarged
        {1280, 0, 1},   // display width unknown
        {8000, 100, 8}, // at most 8
    };
    for (const auto &c : cases)
        EXPECT_EQ(ViewScaleFactor(c.frameWidth, c.displayWidth), c.step)
            << c.frameWidth << " shown at " << c.displayWidth;
}

TEST(ViewImage, TheViewDrawsFramesAtItsDisplayWidth)
{
    TCameraViewImage view;
    EXPECT_EQ(view.DisplayWidth(),
              std::lround(kCameraViewLogicalWidth * QGuiApplication::primaryScreen()->devicePixelRatio()));
    view.SetDisplayWidth(kCameraViewLogicalWidth);
    QVideoFrame frame(QVideoFrameFormat(QSize(1280, 720), PF::Format_NV12));
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    std::memset(frame.bits(0), 128, std::size_t(frame.mappedBytes(0)));
    std::memset(frame.bits(1), 128, std::size_t(frame.mappedBytes(1)));
    frame.unmap();
    view.ShowFrame(frame);
    EXPECT_EQ(view.Image().size(), QSize(426, 240));
    view.SetDisplayWidth(0);
    view.ShowFrame(frame);
    EXPECT_EQ(view.Image().size(), QSize(1280, 720));
}

TEST(ViewImage, FramesStoredBottomUpAreShownTheRightWayUpInEveryFormat)
{
    // The same picture stored top-down and bottom-up: both views alike, whichever path draws them
    // (our YUV loop, RGB shown in place, Qt's conversion).
    const PF formats[] = {PF::Format_NV12,     PF::Format_NV21, PF::Format_YUV420P,  PF::Format_YV12,
                          PF::Format_YUYV,     PF::Format_UYVY, PF::Format_XRGB8888, PF::Format_BGRA8888,
                          PF::Format_RGBX8888, PF::Format_AYUV, PF::Format_Y8};
    for (PF format : formats) {
        SCOPED_TRACE(int(format));
        QImage frames[2];
        for (int up = 0; up < 2; ++up) {
            QVideoFrameFormat f(QSize(kW, kH), format);
            if (up)
                f.setScanLineDirection(QVideoFrameFormat::BottomToTop);
            QVideoFrame frame(f);
            ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
            // Each stored row a value of its own in every byte of every plane; bottom-up frames store
            // the rows in the other order.
            for (int p = 0; p < frame.planeCount(); ++p) {
                const int rows = int(frame.mappedBytes(p) / frame.bytesPerLine(p));
                for (int r = 0; r < rows; ++r)
                    std::memset(frame.bits(p) + qsizetype(r) * frame.bytesPerLine(p),
                                40 + 150 * (up ? rows - 1 - r : r) / std::max(1, rows - 1),
                                std::size_t(frame.bytesPerLine(p)));
            }
            frame.unmap();
            frames[up] = FrameViewImage(frame, 0).convertToFormat(QImage::Format_RGB32);
        }
        ASSERT_EQ(frames[0].size(), frames[1].size());
        ASSERT_FALSE(frames[0].isNull());
        EXPECT_LT(qGray(frames[0].pixel(0, 0)), qGray(frames[0].pixel(0, frames[0].height() - 1)));
        for (int y = 0; y < frames[0].height(); ++y)
            for (int x = 0; x < frames[0].width(); x += 7)
                ASSERT_TRUE(Near(frames[1].pixel(x, y), frames[0].pixel(x, y), 0)) << "at " << x << "," << y;
    }
}
