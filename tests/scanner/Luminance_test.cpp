// The decode copy: which bytes of each pixel format are the luminance, with row padding, and the
// RGB conversion's byte order.

#include "scanner/Luminance.h"

#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <gtest/gtest.h>

#include <functional>

namespace
{

using PF = QVideoFrameFormat::PixelFormat;

constexpr int kW = 6, kH = 4;

// Gives each pixel its own value: 16 + 37x + 11y can only repeat if 37 times a column step equals
// 11 times a row step, which cannot happen within 4 rows. So a byte read from the wrong place
// shows up. The largest value, Pattern(5,3) = 16 + 185 + 33 = 234, stays below 256, so the cast
// never wraps.
std::uint8_t Pattern(int x, int y)
{
    return std::uint8_t(16 + 37 * x + 11 * y);
}

// Writes the pattern as the luminance of one pixel of a mapped frame.
using TPut = std::function<void(QVideoFrame &, int x, int y, std::uint8_t)>;

// ABottomUp: the frame says its rows are stored bottom to top, and they are.
QVideoFrame MakeFrame(PF AFormat, const TPut &APut, bool ABottomUp = false)
{
    QVideoFrameFormat format(QSize(kW, kH), AFormat);
    if (ABottomUp)
        format.setScanLineDirection(QVideoFrameFormat::BottomToTop);
    QVideoFrame frame(format);
    // EXPECT rather than ASSERT, because gtest's ASSERT needs a function that returns void and
    // this one returns the frame.
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    // Every plane is first filled, row padding included, with a filler byte (165) that equals no
    // pattern value. Chroma bytes and padding therefore hold something other than the pattern, and
    // a copy that reads them fails the comparison.
    for (int p = 0; p < frame.planeCount(); ++p)
        std::memset(frame.bits(p), 0xA5, std::size_t(frame.mappedBytes(p)));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            APut(frame, x, ABottomUp ? kH - 1 - y : y, Pattern(x, y));
    frame.unmap();
    return frame;
}

// Writes into plane 0 only, the Y plane for the planar and semi-planar formats. AStep is the bytes
// per pixel and AOffset is the Y byte's place within them: Bytes(2, 1) puts pixel 3 of row 2 at 2
// × bytesPerLine + 7. Rows start at multiples of bytesPerLine, not of the width, so any padding Qt
// adds is left holding the filler.
TPut Bytes(int AStep, int AOffset)
{
    return [=](QVideoFrame &f, int x, int y, std::uint8_t v) {
        f.bits(0)[y * f.bytesPerLine(0) + x * AStep + AOffset] = v;
    };
}

} // namespace

// Each case says where the Y byte sits: UYVY and AYUV have another byte before it. For Y16 and
// P016 only the byte at offset 1 of each two-byte sample is written, and the other byte keeps the
// filler, so the copy must take that one byte and ignore its neighbour.
TEST(Luminance, YuvFormatsGiveTheirYBytesUnchanged)
{
    const struct {
        const char *name;
        PF format;
        TPut put;
    } cases[] = {
        {"NV12", PF::Format_NV12, Bytes(1, 0)},
        {"NV21", PF::Format_NV21, Bytes(1, 0)},
        {"YUV420P", PF::Format_YUV420P, Bytes(1, 0)},
        {"YV12", PF::Format_YV12, Bytes(1, 0)},
        {"YUV422P", PF::Format_YUV422P, Bytes(1, 0)},
        {"Y8", PF::Format_Y8, Bytes(1, 0)},
        {"YUYV", PF::Format_YUYV, Bytes(2, 0)},
        {"UYVY", PF::Format_UYVY, Bytes(2, 1)},
        {"AYUV", PF::Format_AYUV, Bytes(4, 1)},
        {"Y16 (high byte)", PF::Format_Y16, Bytes(2, 1)},
        {"P016 (high byte)", PF::Format_P016, Bytes(2, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TLuminanceImage lum;
        ASSERT_TRUE(CopyLuminance(MakeFrame(c.format, c.put), lum));
        ASSERT_EQ(lum.Width, kW);
        ASSERT_EQ(lum.Height, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(lum.Pixels[std::size_t(y * kW + x)], Pattern(x, y)) << "at " << x << "," << y;
    }
}

TEST(Luminance, RgbFormatsWeighRedGreenAndBlueByTheirPlace)
{
    // Pure red, green and blue pixels must come out with their own weights, whatever the byte order.
    const struct {
        const char *name;
        PF format;
        int r, g, b;
    } cases[] = {
        {"BGRX", PF::Format_BGRX8888, 2, 1, 0}, {"BGRA", PF::Format_BGRA8888, 2, 1, 0},
        {"XRGB", PF::Format_XRGB8888, 1, 2, 3}, {"ARGB", PF::Format_ARGB8888, 1, 2, 3},
        {"RGBX", PF::Format_RGBX8888, 0, 1, 2}, {"XBGR", PF::Format_XBGR8888, 3, 2, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Byte places of red, green and blue within the 4-byte pixel. The fourth byte stays 0, so
        // it must not count towards the luminance.
        const int offsets[3] = {c.r, c.g, c.b};
        const QVideoFrame frame = MakeFrame(c.format, [&](QVideoFrame &f, int x, int y, std::uint8_t) {
            uchar *px = f.bits(0) + y * f.bytesPerLine(0) + x * 4;
            std::memset(px, 0, 4);
            // x % 3 makes pixel 0 red, pixel 1 green and pixel 2 blue, then repeats; only the
            // first three are checked.
            px[offsets[x % 3]] = 255;
        });
        TLuminanceImage lum;
        ASSERT_TRUE(CopyLuminance(frame, lum));
        // 77, 150 and 29 are 255 times 0.299, 0.587 and 0.114 (76.2, 149.7 and 29.1), within the
        // ±1 allowed.
        EXPECT_NEAR(lum.Pixels[0], 77, 1);  // red
        EXPECT_NEAR(lum.Pixels[1], 150, 1); // green
        EXPECT_NEAR(lum.Pixels[2], 29, 1);  // blue
    }
}

TEST(Luminance, QImageOfEveryKindAgreesWithItsGreyLevel)
{
    QImage grey(5, 3, QImage::Format_Grayscale8);
    grey.fill(123);
    // RGB888 has 3 bytes a pixel, so a 5-pixel row is 15 bytes, which QImage pads to its 4-byte
    // scanline alignment. The copy must step rows by bytesPerLine, not by the width.
    const QImage kinds[] = {grey, grey.convertToFormat(QImage::Format_RGB32),
                            grey.convertToFormat(QImage::Format_RGB888)};
    for (const QImage &image : kinds) {
        SCOPED_TRACE(int(image.format()));
        TLuminanceImage lum;
        ASSERT_TRUE(CopyLuminance(image, lum));
        // 15 is 5 × 3 pixels: the result carries no padding.
        ASSERT_EQ(lum.Pixels.size(), 15u);
        for (std::uint8_t v : lum.Pixels)
            EXPECT_NEAR(v, 123, 1);
    }
}

TEST(Luminance, AnInvalidFrameGivesAnEmptyImage)
{
    TLuminanceImage lum;
    // Filled beforehand so the test shows that a failed copy clears the old 2 by 2 content rather
    // than leaving it.
    lum.Width = lum.Height = 2;
    lum.Pixels.assign(4, 1);
    EXPECT_FALSE(CopyLuminance(QVideoFrame(), lum));
    EXPECT_TRUE(lum.IsEmpty());
    EXPECT_TRUE(lum.Pixels.empty());
}

TEST(Luminance, QtsOwnRgbFramesOfImagesKeepRedAndBlueApart)
{
    // Frames made the way Qt maps image formats to pixel formats: the luminance must weigh red as red.
    const QImage::Format kinds[] = {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGBX8888,
                                    QImage::Format_RGBA8888};
    for (QImage::Format kind : kinds) {
        SCOPED_TRACE(int(kind));
        QImage image(3, 1, kind);
        image.setPixelColor(0, 0, Qt::red);
        image.setPixelColor(1, 0, Qt::green);
        image.setPixelColor(2, 0, Qt::blue);
        // Qt's own mapping, not a hand-picked format, decides the byte order here, and the copy
        // must read red where that mapping puts it.
        const PF format = QVideoFrameFormat::pixelFormatFromImageFormat(kind);
        ASSERT_NE(format, PF::Format_Invalid);
        QVideoFrame frame(QVideoFrameFormat(QSize(3, 1), format));
        ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
        // 12 bytes is the whole 3-pixel row at 4 bytes a pixel, which holds for all four image
        // kinds; a single row has no padding to step over.
        std::memcpy(frame.bits(0), image.constBits(), 12);
        frame.unmap();
        TLuminanceImage lum;
        ASSERT_TRUE(CopyLuminance(frame, lum));
        EXPECT_NEAR(lum.Pixels[0], 77, 1);
        EXPECT_NEAR(lum.Pixels[1], 150, 1);
        EXPECT_NEAR(lum.Pixels[2], 29, 1);
    }
}

TEST(Luminance, FramesStoredBottomUpComeOutTheRightWayUp)
{
    // Every pixel format taken without Qt's conversion, stored both ways: the same picture.
    const auto grey = [](QVideoFrame &f, int x, int y, std::uint8_t v) {
        std::memset(f.bits(0) + y * f.bytesPerLine(0) + x * 4, v, 4);
    };
    const struct {
        const char *name;
        PF format;
        TPut put;
    } cases[] = {
        {"NV12", PF::Format_NV12, Bytes(1, 0)},       {"NV21", PF::Format_NV21, Bytes(1, 0)},
        {"YUV420P", PF::Format_YUV420P, Bytes(1, 0)}, {"YV12", PF::Format_YV12, Bytes(1, 0)},
        {"YUV422P", PF::Format_YUV422P, Bytes(1, 0)}, {"Y8", PF::Format_Y8, Bytes(1, 0)},
        {"YUYV", PF::Format_YUYV, Bytes(2, 0)},       {"UYVY", PF::Format_UYVY, Bytes(2, 1)},
        {"AYUV", PF::Format_AYUV, Bytes(4, 1)},       {"Y16", PF::Format_Y16, Bytes(2, 1)},
        {"P016", PF::Format_P016, Bytes(2, 1)},       {"BGRX", PF::Format_BGRX8888, grey},
        {"XRGB", PF::Format_XRGB8888, grey},          {"RGBX", PF::Format_RGBX8888, grey},
        {"ABGR", PF::Format_ABGR8888, grey},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TLuminanceImage down, up;
        ASSERT_TRUE(CopyLuminance(MakeFrame(c.format, c.put, false), down));
        ASSERT_TRUE(CopyLuminance(MakeFrame(c.format, c.put, true), up));
        EXPECT_EQ(up.Width, down.Width);
        EXPECT_EQ(up.Height, down.Height);
        EXPECT_EQ(up.Pixels, down.Pixels);
        // Pattern(0,0) is 16; a copy that ignored the scan-line direction would put Pattern(0,3) =
        // 49 first.
        EXPECT_NEAR(up.Pixels[0], Pattern(0, 0), 1); // the top row first
    }
}
