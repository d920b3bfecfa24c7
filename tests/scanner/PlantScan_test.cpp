// plant-scan, driven as a process: one line per file with what the window would have dispatched.

#include "ScannerTestUtil.h"

#ifdef PLANT_SCAN_EXE

#include <QFile>
#include <QImageWriter>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

using namespace scannertest;
using F = ZXing::BarcodeFormat;

// Result of one run. ExitCode stays -1 when the process timed out or did not exit normally; on a
// timeout Lines and Errors also stay empty.
struct TRun {
    int ExitCode = -1;
    QStringList Lines;
    QString Errors;
};

TRun PlantScan(const QStringList &AArgs)
{
    QProcess p;
    p.start(QStringLiteral(PLANT_SCAN_EXE), AArgs);
    TRun r;
    // A 60-second bound, so a hung plant-scan fails the test instead of blocking the suite.
    if (!p.waitForFinished(60000))
        return r;
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // SkipEmptyParts drops the empty piece after the final newline, so Lines holds one entry per
    // printed line.
    r.Lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.Errors = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// plant-scan over one picture: "FORMAT<TAB>TEXT" of its line, the run ending well with that one line.
QString ReadOne(const QString &AFile)
{
    const TRun run = PlantScan({AFile});
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    EXPECT_EQ(run.Lines.size(), 1);
    // Each line is FILE, FORMAT, TEXT and MS joined by tabs. Sections 1 to 2 keep the middle two
    // fields with their tab between them, e.g. "CODE_128\tR100".
    return run.Lines.value(0).section(QLatin1Char('\t'), 1, 2);
}

// What the window's camera scanner completes with for a folder holding only this image (nothing after
// three decodes: the two-frame rule has had its second frame by then).
std::pair<QString, QString> WindowRead(const QImage &AImage)
{
    TScannerRig rig;
    rig.AddImage(QStringLiteral("frame.png"), AImage);
    rig.Start();
    // Runs up to three decodes and stops as soon as something completes; a code without a check
    // character completes only on its second read.
    for (int i = 0; i < 3 && rig.Completed.isEmpty(); ++i)
        EXPECT_TRUE(rig.StepUntilDecoded());
    if (rig.Completed.isEmpty())
        return {QStringLiteral("-"), QString()};
    return rig.Completed.first();
}

} // namespace

TEST(PlantScan, PrintsForEachFileWhatTheWindowWouldHaveDispatched)
{
    QTemporaryDir dir;
    const struct {
        const char *file;
        QImage image;
        const char *format, *text;
    } cases[] = {
        {"code128.png", BarcodeImage(F::Code128, "R100"), "CODE_128", "R100"},
        {"qr.png", BarcodeImage(F::QRCode, "Fereastră 12"), "QR_CODE", "Fereastră 12"},
        // No check character: read in two frames (the file counts twice), as the window reads it.
        {"code39.png", BarcodeImage(F::Code39, "PL12"), "CODE_39", "PL12"},
        {"ean13.png", BarcodeImage(F::EAN13, "4006381333931"), "EAN_13", "4006381333931"},
        {"blank.png", BlankImage(), "-", ""},
    };
    QStringList files;
    for (const auto &c : cases) {
        ASSERT_TRUE(c.image.save(dir.filePath(QLatin1String(c.file))));
        files << dir.filePath(QLatin1String(c.file));
    }
    const TRun run = PlantScan(files);
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    // One line per file, in the order given, the blank image included.
    ASSERT_EQ(run.Lines.size(), int(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.file);
        const QStringList f = run.Lines[qsizetype(i)].split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), 4);
        EXPECT_EQ(f[0], files[qsizetype(i)]);
        EXPECT_EQ(f[1], QLatin1String(c.format));
        EXPECT_EQ(f[2], QString::fromUtf8(c.text));
        bool number = false;
        // The fourth field, the decode time in milliseconds, must parse as a number of 0 or more;
        // its value varies, so it is not compared.
        EXPECT_GE(f[3].toDouble(&number), 0.0);
        EXPECT_TRUE(number);
        // The same image through the window's camera scanner must give the same format and text as
        // plant-scan printed.
        const auto window = WindowRead(c.image);
        EXPECT_EQ(window.first, f[1]);
        EXPECT_EQ(window.second, f[2]);
    }
}

TEST(PlantScan, FilesThatAreNoImagesAreListedAndEndWithExitCodeTwo)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.png"));
    ASSERT_TRUE(BarcodeImage(F::Code128, "R7").save(good));
    const QString text = dir.filePath(QStringLiteral("note.png"));
    ASSERT_TRUE(WriteTestFile(text, "not an image"));
    const QString missing = dir.filePath(QStringLiteral("missing.png"));
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    ASSERT_TRUE(WriteTestFile(empty));
    // A text file posing as a PNG, a good image, a missing file, the folder itself and an empty
    // file. Every one still gets its line, and any failure makes the exit code 2 even though the
    // good file is read.
    const TRun run = PlantScan({text, good, missing, dir.path(), empty});
    EXPECT_EQ(run.ExitCode, 2);
    ASSERT_EQ(run.Lines.size(), 5);
    EXPECT_TRUE(run.Errors.contains(dir.path() + QStringLiteral(": is a folder"))) << run.Errors.toStdString();
    EXPECT_TRUE(run.Errors.contains(QStringLiteral("empty.png: empty file"))) << run.Errors.toStdString();
    // Files that fail print "-" with an empty text, so sections 1 to 2 end in a bare tab.
    EXPECT_EQ(run.Lines[0].section(QLatin1Char('\t'), 1, 2), QStringLiteral("-\t"));
    EXPECT_EQ(run.Lines[1].section(QLatin1Char('\t'), 1, 2), QStringLiteral("CODE_128\tR7"));
    EXPECT_EQ(run.Lines[2].section(QLatin1Char('\t'), 1, 2), QStringLiteral("-\t"));
    EXPECT_EQ(run.Lines[3].section(QLatin1Char('\t'), 1, 2), QStringLiteral("-\t"));
    // Unreadable content is only checked for its file name in the error output; the wording is not
    // fixed here.
    EXPECT_TRUE(run.Errors.contains(QStringLiteral("note.png")));
}

TEST(PlantScan, ImagesUpTo40MegapixelsAreRead)
{
    // Qt's own allocation limit refused such images before 40 megapixels.
    QTemporaryDir dir;
    // 6000×6500 is 39,000,000 pixels and 6000×6000 is 36,000,000 (144,000,000 bytes in RGB32),
    // both under the limit. 6000×6834 is 41,004,000, so it is refused with exit code 2 and its
    // message, though it still gets its output line.
    const struct {
        const char *file;
        QSize size;
        QImage::Format format;
        int exitCode;
        const char *error;
    } cases[] = {
        {"grey39.png", {6000, 6500}, QImage::Format_Grayscale8, 0, nullptr},
        {"rgb36.png", {6000, 6000}, QImage::Format_RGB32, 0, nullptr},
        {"grey41.png", {6000, 6834}, QImage::Format_Grayscale8, 2, "larger than 40 megapixels (6000 × 6834)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        QImage image(c.size, c.format);
        image.fill(Qt::white);
        const QString file = dir.filePath(QLatin1String(c.file));
        ASSERT_TRUE(image.save(file, nullptr, 0));
        // Frees the large image in this process before the child process loads its own copy.
        image = QImage();
        const TRun run = PlantScan({file});
        EXPECT_EQ(run.ExitCode, c.exitCode) << run.Errors.toStdString();
        ASSERT_EQ(run.Lines.size(), 1);
        if (c.error) {
            EXPECT_TRUE(run.Errors.contains(QString::fromUtf8(c.error))) << run.Errors.toStdString();
        } else {
            EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.toStdString();
        }
        // Each file is removed before the next case, so only one of these large files is on disk
        // at a time.
        QFile::remove(file);
    }
}

namespace
{

// An animated GIF of the frames (black and white): each pixel one 9-bit LZW code, a clear code before the
// code table would grow past 9 bits.
QByteArray AnimatedGif(const QList<QImage> &AFrames)
{
    // Every frame takes the first frame's size, used both for the logical screen and for each
    // image descriptor.
    const int w = AFrames.first().width(), h = AFrames.first().height();
    QByteArray gif("GIF89a");
    // GIF numbers are little-endian two-byte values: 320 is written as 0x40 then 0x01.
    const auto le16 = [&gif](int AValue) {
        gif.append(char(AValue & 0xff));
        gif.append(char((AValue >> 8) & 0xff));
    };
    le16(w);
    le16(h);
    gif.append(char(0xF7)).append(char(0)).append(char(0)); // a global table of 256 colours
    QByteArray table(256 * 3, char(0));
    // Only entries 0 and 1 are ever used; the rest of the table stays black.
    table[3] = table[4] = table[5] = char(255); // 0 black, 1 white
    gif.append(table);
    for (const QImage &frame : AFrames) {
        const QImage grey = frame.convertToFormat(QImage::Format_Grayscale8);
        gif.append("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8); // 0.1 s a frame
        gif.append(char(0x2C));
        // Each frame covers the whole screen from its top-left corner.
        le16(0), le16(0), le16(w), le16(h);
        // With minimum code size 8, the clear code is 256 and the end code 257, and codes start 9
        // bits wide.
        gif.append(char(0)).append(char(8)); // no local table; LZW minimum code size 8
        QByteArray data;
        quint32 bits = 0;
        int count = 0;
        // Packs codes least significant bit first and emits each full byte. A clear (256) followed
        // by a white pixel (1) gives the bytes 0x00 and 0x03, with 2 bits still pending.
        const auto code = [&](int ACode) {
            bits |= quint32(ACode) << count;
            count += 9;
            while (count >= 8) {
                data.append(char(bits & 0xff));
                bits >>= 8;
                count -= 8;
            }
        };
        code(256);
        int sinceClear = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Grey above 127 becomes index 1 (white); everything else becomes index 0 (black).
                code(grey.constScanLine(y)[x] > 127 ? 1 : 0);
                // After a clear, each further code adds a table entry after the 258 fixed ones.
                // Clearing again after 254 pixel codes keeps the next free entry at 511 at most,
                // before codes would widen to 10 bits.
                if (++sinceClear == 254) {
                    code(256);
                    sinceClear = 0;
                }
            }
        }
        code(257);
        // Flushes the bits of the last, partial byte.
        if (count > 0)
            data.append(char(bits & 0xff));
        // Image data goes out in sub-blocks of at most 255 bytes, each preceded by its length. A
        // zero-length block ends the frame, and 0x3B ends the file.
        for (qsizetype i = 0; i < data.size(); i += 255) {
            const QByteArray block = data.mid(i, 255);
            gif.append(char(block.size())).append(block);
        }
        gif.append(char(0));
    }
    gif.append(char(0x3B));
    return gif;
}

} // namespace

TEST(PlantScan, EveryFrameOfAnAnimatedImageIsRead)
{
    QTemporaryDir dir;
    QImage white(320, 240, QImage::Format_Grayscale8);
    white.fill(255);
    const QString file = dir.filePath(QStringLiteral("label.gif"));
    // The code comes in the third frame.
    ASSERT_TRUE(WriteTestFile(file, AnimatedGif({white, white, BarcodeImage(F::Code128, "R77", 320, 240)})));
    // The white frames carry nothing, so R77 is found only if the third frame is decoded; ReadOne
    // also requires a single line for the whole file, not one per frame.
    EXPECT_EQ(ReadOne(file), QStringLiteral("CODE_128\tR77"));
}

// TIFF and WebP come with Qt's extra image plug-ins (the package recommends them): support reads the
// pictures a plant sends in those formats as any other.
TEST(PlantScan, TiffAndWebpPicturesAreReadWhenQtsPluginsAreThere)
{
    QTemporaryDir dir;
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    for (const char *format : {"tiff", "webp"}) {
        SCOPED_TRACE(format);
        // A missing plug-in fails the case rather than skipping it, and names the package to
        // install.
        if (!writable.contains(format)) {
            ADD_FAILURE() << "Qt has no " << format << " plug-in here: install qt6-image-formats-plugins";
            continue;
        }
        const QString file = dir.filePath(QStringLiteral("label.") + QLatin1String(format));
        QImageWriter writer(file, format);
        writer.setQuality(100); // WebP without loss
        ASSERT_TRUE(writer.write(BarcodeImage(F::Code128, "R100").convertToFormat(QImage::Format_RGB32)))
            << writer.errorString().toStdString();
        EXPECT_EQ(ReadOne(file), QStringLiteral("CODE_128\tR100"));
    }
}

TEST(PlantScan, ControlCharactersInTextsAreShownEscaped)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tab.png"));
    ASSERT_TRUE(BarcodeImage(F::QRCode, "A\tB\\C\nD").save(file));
    const TRun run = PlantScan({file});
    ASSERT_EQ(run.Lines.size(), 1);
    EXPECT_EQ(run.Lines[0].section(QLatin1Char('\t'), 1, 2), QStringLiteral("QR_CODE\tA\\tB\\\\C\\nD"));
}

TEST(PlantScan, HelpAndUsage)
{
    const TRun help = PlantScan({QStringLiteral("--help")});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Lines.join(QLatin1Char('\n')).contains(QStringLiteral("FILE  FORMAT  TEXT  MS")));
    // Usage errors, meaning no arguments or an unknown option, exit with 2, while --help exits 0
    // and prints the column header.
    EXPECT_EQ(PlantScan({}).ExitCode, 2);
    EXPECT_EQ(PlantScan({QStringLiteral("--bogus")}).ExitCode, 2);
}
#endif
