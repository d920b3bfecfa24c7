#pragma once

#include <QImage>
#include <QVideoFrame>

#include <ZXing/ImageView.h>

#include <cstdint>
#include <vector>

// An 8-bit luminance image owned by the decode: the copy of a frame that a decode reads while the
// camera goes on drawing.
struct TLuminanceImage {
    std::vector<std::uint8_t> Pixels; // Height rows of Width bytes
    int Width = 0;
    int Height = 0;

    bool IsEmpty() const { return Width <= 0 || Height <= 0; }
    ZXing::ImageView View() const { return {Pixels.data(), Width, Height, ZXing::ImageFormat::Lum}; }
};

// Copies the luminance of a frame into ADest (reusing its storage). Planar and semi-planar YUV give their
// Y plane as it is, packed YUV its Y bytes, 16-bit luminance its high byte; only RGB frames are converted.
// Other formats (e.g. JPEG) go through the frame's own image conversion. Returns false for a frame that
// cannot be read (empty, unmappable); ADest is then empty.
bool CopyLuminance(const QVideoFrame &AFrame, TLuminanceImage &ADest);
// The same for an image already in memory.
bool CopyLuminance(const QImage &AImage, TLuminanceImage &ADest);
