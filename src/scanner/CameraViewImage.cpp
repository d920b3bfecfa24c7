#include "scanner/CameraViewImage.h"
#include "scanner/ScannerLog.h"

Q_LOGGING_CATEGORY(lcScanner, "plant.scanner", QtInfoMsg)

TCameraViewImage::TCameraViewImage(QObject *AParent) : QObject(AParent)
{
}

void TCameraViewImage::SetImage(const QImage &AImage)
{
    FImage = AImage;
    emit ImageChanged();
}

void TCameraViewImage::Clear()
{
    FImage = QImage();
    emit ImageChanged();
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
