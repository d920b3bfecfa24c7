/*
 * Writes the demo sheet: a Code 128 barcode PNG for every scannable demo code and one index.html
 * listing all codes by section. barcodeImage gets the bar pattern from ZXing and widens it into
 * rows of grey pixels, greyPng wraps those rows in a PNG built here by hand (signature, IHDR, one
 * IDAT, IEND, each chunk with its CRC-32), and writeFile stores each file through QSaveFile.
 * writeDemoSheet drives this over demoCodes in their order.
 */
#include "DemoSheet.h"

#include "DemoData.h"
#include "PlantDb.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QDir>
#include <QSaveFile>

#include <array>

namespace plantserver
{

namespace
{

// A module is 3 pixels wide, the quiet zone is 10 modules (30 pixels) on every side, and the bars
// are 120 pixels tall.
constexpr int kModulePixels = 3;
constexpr int kQuietModules = 10;
constexpr int kBarHeight = 120;

// The CRC-32 that PNG chunks carry. The lookup table for the reflected polynomial is built once,
// on the first call; the register starts at all ones and is inverted at the end.
quint32 crc32(const QByteArray &data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : data) {
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

void appendBE32(QByteArray &out, quint32 v)
{
    // PNG stores integers big-endian, most significant byte first.
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    // A chunk is length, 4-byte type, data, CRC. The length counts only the data, while the CRC
    // covers type and data together, which is why body joins them before the checksum.
    appendBE32(png, quint32(data.size()));
    QByteArray body(type, 4);
    body += data;
    png += body;
    appendBE32(png, crc32(body));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file in place; any failure throws DbError with the path and the
    // device's error text.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        throw DbError(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
    }
}

} // namespace

QString demoImageName(const QString &code)
{
    QString name;
    // Only ASCII letters, digits and '-' are kept: "PK0001" gives "PK0001.png" and "A/B 1" gives
    // "A_B_1.png"; a non-ASCII letter also becomes '_'.
    for (const QChar c : code) {
        const bool keep = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
        name += keep ? c : QLatin1Char('_');
    }
    return name + QStringLiteral(".png");
}

GreyImage barcodeImage(const QString &code)
{
    // No margin and a height of one row are asked for, so bars.width() is taken as the module
    // count and row 0 carries the pattern.
    const ZXing::BitMatrix bars = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128)
                                      .setMargin(0)
                                      .encode(code.toStdWString(), 0, 1);
    const int modules = bars.width();
    GreyImage img;
    // A pattern of 68 modules, for example, gives (68 + 20) × 3 = 264 pixels across and 120 + 2 ×
    // 30 = 180 pixels down.
    img.width = (modules + 2 * kQuietModules) * kModulePixels;
    img.height = kBarHeight + 2 * kQuietModules * kModulePixels;
    // One row of white (0xFF) with each dark module's 3 pixels set to 0; every bar line reuses
    // this row.
    QByteArray barRow(img.width, char(0xFF));
    for (int m = 0; m < modules; ++m) {
        if (bars.get(m, 0)) {
            for (int p = 0; p < kModulePixels; ++p) {
                barRow[(kQuietModules + m) * kModulePixels + p] = 0;
            }
        }
    }
    const QByteArray whiteRow(img.width, char(0xFF));
    img.pixels.reserve(qsizetype(img.width) * img.height);
    // Rows 30 to 149 are bar rows; the 30 rows above and below them stay white.
    for (int y = 0; y < img.height; ++y) {
        const bool inBars =
            y >= kQuietModules * kModulePixels && y < kQuietModules * kModulePixels + kBarHeight;
        img.pixels += inBars ? barRow : whiteRow;
    }
    return img;
}

QByteArray greyPng(const GreyImage &image)
{
    // Each row goes behind a filter byte 0 (none).
    QByteArray raw;
    // Each scan line is one filter byte plus width pixels; image.pixels must hold width × height
    // bytes, row after row, as barcodeImage produces.
    raw.reserve(qsizetype(image.width + 1) * image.height);
    for (int y = 0; y < image.height; ++y) {
        raw.append(char(0));
        raw.append(image.pixels.constData() + qsizetype(y) * image.width, image.width);
    }
    // IHDR: width and height, then bit depth 8, colour type 0 (greyscale), and compression, filter
    // and interlace methods all 0.
    QByteArray ihdr;
    appendBE32(ihdr, quint32(image.width));
    appendBE32(ihdr, quint32(image.height));
    ihdr.append(char(8)).append(char(0)).append(char(0)).append(char(0)).append(char(0)); // 8-bit grey
    // qCompress writes a 4-byte length before the zlib stream that PNG wants.
    const QByteArray idat = qCompress(raw, 9).mid(4);

    // The fixed eight-byte PNG file signature comes before any chunk.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", ihdr);
    appendChunk(png, "IDAT", idat);
    // IEND carries no data and ends the file.
    appendChunk(png, "IEND", {});
    return png;
}

int writeDemoSheet(const QString &dir)
{
    // mkpath succeeds also when the folder already exists, so files of an earlier sheet are
    // replaced name by name.
    if (!QDir().mkpath(dir)) {
        throw DbError(QStringLiteral("Cannot create the folder %1").arg(dir));
    }
    const QDir out(dir);
    int images = 0;
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                                  "<title>Demo plant: codes to try</title>\n"
                                  "<style>body{font-family:sans-serif} td{padding:4px 12px} "
                                  "img{height:60px}</style></head><body>\n"
                                  "<h1>Demo plant: codes to try</h1>\n");
    QString section;
    for (const DemoCode &c : demoCodes()) {
        // A change of section closes the open table and starts a new heading, so entries of one
        // section must be adjacent in demoCodes or the section appears twice.
        if (c.section != section) {
            if (!section.isEmpty()) {
                html += QStringLiteral("</table>\n");
            }
            section = c.section;
            html += QStringLiteral("<h2>%1</h2>\n<table>\n").arg(section.toHtmlEscaped());
        }
        QString picture;
        // Only scannable codes get an image and count towards the returned number; typed codes
        // show a note instead. Code and description are HTML-escaped, and the image sits beside
        // index.html under demoImageName.
        if (c.scannable) {
            const QString name = demoImageName(c.code);
            writeFile(out.filePath(name), greyPng(barcodeImage(c.code)));
            ++images;
            picture = QStringLiteral("<img src=\"%1\" alt=\"%2\">").arg(name, c.code.toHtmlEscaped());
        } else {
            picture = QStringLiteral("<i>type it</i>");
        }
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td><td>%3</td></tr>\n")
                    .arg(c.code.toHtmlEscaped(), c.description.toHtmlEscaped(), picture);
    }
    // Closes the last section's table; with no entries at all no table was opened.
    if (!section.isEmpty()) {
        html += QStringLiteral("</table>\n");
    }
    html += QStringLiteral("</body></html>\n");
    writeFile(out.filePath(QStringLiteral("index.html")), html.toUtf8());
    return images;
}

} // namespace plantserver
