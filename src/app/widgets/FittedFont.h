#pragma once

#include <QFont>

#include <functional>

// The least pixel size a shrunk text is drawn in: still readable on the terminal's screen.
inline constexpr int kLeastFittedPixelSize = 12;

// The design font when the text fits in it, else the largest smaller pixel size that fits, down to
// kLeastFittedPixelSize. A font not set in pixels is returned as it is.
inline QFont FittedFont(QFont design, const std::function<bool(const QFont &)> &fits)
{
    const int designSize = design.pixelSize();
    if (designSize <= 0)
        return design;
    for (int px = designSize; px > kLeastFittedPixelSize; --px) {
        design.setPixelSize(px);
        if (fits(design))
            return design;
    }
    design.setPixelSize(kLeastFittedPixelSize);
    return design;
}
