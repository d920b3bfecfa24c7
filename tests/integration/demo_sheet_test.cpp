// The demo sheet: every scannable demo code becomes a PNG that a standard reader accepts (chunk
// checksums, zlib stream) and that zxing-cpp decodes back to the code; the index lists every code.

#include "DemoData.h"
#include "DemoSheet.h"

#include <ZXing/ReadBarcode.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace plantserver;

namespace
{

// Reads an 8-bit grey PNG written without filters, checking every chunk's checksum.
GreyImage readGreyPng(const QByteArray &png)
{
    // Any early return hands back whatever was filled so far, so a broken file shows up both as
    // the failure added here and as the pixel-count check in the caller.
    GreyImage img;
    if (!png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) {
        ADD_FAILURE() << "no PNG signature";
        return img;
    }
    QByteArray idat;
    qsizetype pos = 8;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, which is 12
    // bytes around the data. The 13-byte IHDR therefore moves pos from 8 to 33, and the loop ends
    // once fewer than 12 bytes are left.
    while (pos + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + pos);
        if (pos + 12 + qsizetype(length) > png.size()) {
            ADD_FAILURE() << "chunk runs past the end";
            return img;
        }
        // The checksum covers the type and the data but not the length, so the bytes it is
        // computed over start 4 bytes into the chunk.
        const QByteArray typeAndData = png.mid(pos + 4, 4 + length);
        const quint32 crc = qFromBigEndian<quint32>(png.constData() + pos + 8 + length);
        EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef *>(typeAndData.constData()),
                             uInt(typeAndData.size())));
        const QByteArray type = typeAndData.left(4);
        const QByteArray data = typeAndData.mid(4);
        if (type == "IHDR") {
            img.width = int(qFromBigEndian<quint32>(data.constData()));
            img.height = int(qFromBigEndian<quint32>(data.constData() + 4));
            EXPECT_EQ(data.at(8), 8); // bit depth
            EXPECT_EQ(data.at(9), 0); // grey
        } else if (type == "IDAT") {
            idat += data;
        }
        pos += 12 + length;
    }
    // An unfiltered row is one filter byte followed by width grey bytes, so a 100×40 image
    // inflates to 101 × 40 = 4040 bytes. uncompress writes the size it actually produced back into
    // rawSize.
    uLongf rawSize = uLongf(img.width + 1) * uLongf(img.height);
    QByteArray raw(qsizetype(rawSize), 0);
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef *>(raw.data()), &rawSize,
                         reinterpret_cast<const Bytef *>(idat.constData()), uLong(idat.size())),
              Z_OK);
    for (int y = 0; y < img.height; ++y) {
        // Filter type 0 means the row is stored as is, so the width bytes after it are the pixels
        // themselves.
        EXPECT_EQ(raw.at(qsizetype(y) * (img.width + 1)), 0) << "filter byte of row " << y;
        img.pixels += raw.mid(qsizetype(y) * (img.width + 1) + 1, img.width);
    }
    return img;
}

TEST(DemoSheet, EveryImageDecodesToItsCode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The sheet goes two levels below the temporary folder, where nothing exists yet, so the index
    // opens only if writeDemoSheet creates the missing folders.
    const QString sheet = dir.filePath(QStringLiteral("sheet/nested"));
    const int written = writeDemoSheet(sheet);

    QFile indexFile(QDir(sheet).filePath(QStringLiteral("index.html")));
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    const QString index = QString::fromUtf8(indexFile.readAll());

    int scannable = 0;
    for (const DemoCode &c : demoCodes()) {
        SCOPED_TRACE(c.code.toStdString());
        // Every code, scannable or not, must appear bold and HTML-escaped in the index.
        EXPECT_TRUE(index.contains(QStringLiteral("<b>%1</b>").arg(c.code.toHtmlEscaped())));
        if (!c.scannable) {
            continue;
        }
        ++scannable;
        QFile f(QDir(sheet).filePath(demoImageName(c.code)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const GreyImage img = readGreyPng(f.readAll());
        // This checks that the PNG yielded a full width × height greyscale buffer before ZXing
        // reads that many bytes.
        ASSERT_EQ(img.pixels.size(), qsizetype(img.width) * img.height);
        const ZXing::Result r =
            ZXing::ReadBarcode(ZXing::ImageView(reinterpret_cast<const uint8_t *>(img.pixels.constData()),
                                                img.width, img.height, ZXing::ImageFormat::Lum));
        ASSERT_TRUE(r.isValid());
        EXPECT_EQ(r.format(), ZXing::BarcodeFormat::Code128);
        EXPECT_EQ(QString::fromStdWString(r.text()), c.code);
    }
    // writeDemoSheet returns the number of images it wrote, which must be one per scannable code.
    // The lower bound keeps the test from passing on nearly empty demo data.
    EXPECT_EQ(written, scannable);
    EXPECT_GT(scannable, 50);
}

TEST(DemoSheet, ImageNamesStayInsideTheFolder)
{
    EXPECT_EQ(demoImageName(QStringLiteral("PF-0001")), QStringLiteral("PF-0001.png"));
    // The three leading characters ".", "." and "/", the inner "/" and the space each become "_",
    // so no name can climb out of the folder or hold a path separator.
    EXPECT_EQ(demoImageName(QStringLiteral("../a/b c")), QStringLiteral("___a_b_c.png"));
}

} // namespace
