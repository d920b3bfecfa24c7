#pragma once
// The demo sheet: one barcode image (PNG, Code 128) per demo code that is scanned, and an index
// page (index.html) listing every demo code by screen. The images also feed the terminal's
// image-folder scanner source.

#include <QByteArray>
#include <QString>

namespace plantserver
{

// Writes the sheet into dir (created when missing); returns the number of images written.
// Throws DbError (a QString message) when a file cannot be written.
int writeDemoSheet(const QString &dir);

// The barcode (Code 128) as 8-bit grey pixels, row after row: black bars on white with a quiet
// zone around them.
struct GreyImage {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
GreyImage barcodeImage(const QString &code);

// A PNG of a grey image.
QByteArray greyPng(const GreyImage &image);

// File name of a code's image: letters, digits and '-' kept, anything else as '_'.
QString demoImageName(const QString &code);

} // namespace plantserver
