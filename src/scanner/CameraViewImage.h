#pragma once

#include <QImage>
#include <QObject>
#include <QRectF>

// The camera view image: the non-widget sink that camera frames are drawn into. It holds the latest
// picture and announces each new one; the window shows it (a QLabel pixmap or its own painting) and may
// draw the scan-area outline over it. Lives on the user-interface thread.
class TCameraViewImage : public QObject
{
    Q_OBJECT
public:
    explicit TCameraViewImage(QObject *AParent = nullptr);

    // The latest frame as drawn; empty before the first frame.
    const QImage &Image() const { return FImage; }
    // Replaces the picture and emits ImageChanged. The image is shared, not copied.
    void SetImage(const QImage &AImage);
    // Empties the picture (emits ImageChanged).
    void Clear();

    // The scan-area outline in coordinates relative to the image (0..1 on both axes). It only guides
    // the worker's aim: decoding always reads the whole frame.
    QRectF ScanArea() const { return FScanArea; }
    void SetScanArea(const QRectF &AArea);
    // The outline in pixels of the current image (empty while there is no image).
    QRect ScanAreaInImage() const;

signals:
    void ImageChanged();
    void ScanAreaChanged();

private:
    QImage FImage;
    QRectF FScanArea{0.1, 0.3, 0.8, 0.4};
};
