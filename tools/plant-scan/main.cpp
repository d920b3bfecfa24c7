// plant-scan: reads barcodes from image files through the terminal's own camera decoding (the same
// luminance, decoders and guards) and prints, per file, what the terminal would have dispatched.

#include "scanner/GuardedDecode.h"
#include "scanner/ImageFolderFrameSource.h"
#include "scanner/Luminance.h"
#include "scanner/SymbologySettings.h"
#include "scanner/ZXingDelphiScanner.h"

#include "storage/IniFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTextStream>

#include <cstdio>

namespace
{

// Command-line mistakes and unreadable images share exit code 2; refused settings use 3.
constexpr int ExitUnreadable = 2;
constexpr int ExitSettingRefused = 3;

const char HelpText[] = R"(Usage: plant-scan [--no-second-decoder] [--settings INI] [--symbologies LIST]
                  [--itf-lengths LIST] [--reads LIST] FILE...

Reads each image file as the terminal's camera scanner reads a frame: its luminance is
decoded by zxing-cpp (the whole image) and, when that finds nothing, by ZBar (the aim area
drawn over the camera view: 10 to 90 % across, 30 to 70 % down), and only reads that pass the
terminal's guards (check digits, allowed lengths) count. A read whose symbology has no check
character (Code 39 without its check character, Codabar) needs the same
text in two frames; each file counts as seen as often as its symbology needs. Every
frame of an animated image (GIF) is read in turn until one gives a code; TIFF and WebP
are read where Qt's image plug-ins for them are installed (qt6-image-formats-plugins).

Prints one line per file, tab-separated:
  FILE  FORMAT  TEXT  MS
FORMAT is the symbology name the terminal reports ("-" and an empty TEXT when nothing was
read); MS the decoding time in milliseconds. Tabs, line breaks and other control characters
in TEXT are shown escaped (\t, \n, \x1d, ...), a backslash as \\.

Options:
  --no-second-decoder   zxing-cpp alone, as the terminal with [Honeywell] DecodorSecundar=0
  --settings INI        the [Scanner] section of a terminal's Settings.ini (Symbologies,
                        ItfLengths, Reads), as the terminal applies it
  --symbologies LIST    the symbologies on: "all" (default) or names as printed, by commas
                        (EAN_13,UPC_A,CODE_128,...); overrides the file's value
  --itf-lengths LIST    the digits an ITF code may have, even numbers by commas (default 14)
  --reads LIST          matching reads a symbology needs: N for all, NAME:N pairs (default 1)
  -h, --help            this text

Exit code: 0 when every file could be read as an image, 2 otherwise (such a file is still
listed, with "-"), 3 when a setting is refused (nothing is read then). Images larger than
a camera gives (40 megapixels) are not read; an empty file and a folder are named as such.
)";

// Escapes so that one file's output stays on one tab-separated line. For example, a tab becomes
// "\t", a backslash "\\", and ESC (0x1b) becomes "\x1b" as two lower-case hex digits. Other
// characters, non-ASCII included, pass unchanged.
QString Escaped(const QString &AText)
{
    QString out;
    for (const QChar c : AText) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList files;
    bool secondDecoder = true;
    bool options = true;
    QString settingsFile, symbologies, itfLengths, reads;
    const QStringList args = app.arguments().mid(1);
    // After "--", every argument is a file name, even "-h" or "--settings".
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (options && (arg == QLatin1String("-h") || arg == QLatin1String("--help"))) {
            std::fputs(HelpText, stdout);
            return 0;
        }
        QString *value = nullptr;
        if (options && arg == QLatin1String("--settings"))
            value = &settingsFile;
        else if (options && arg == QLatin1String("--symbologies"))
            value = &symbologies;
        else if (options && arg == QLatin1String("--itf-lengths"))
            value = &itfLengths;
        else if (options && arg == QLatin1String("--reads"))
            value = &reads;
        // A value option consumes the next argument; if there is none, the tool exits with code 2.
        if (value) {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "plant-scan: %s needs a value\n\n%s", qPrintable(arg), HelpText);
                return ExitUnreadable;
            }
            *value = args[++i];
            continue;
        }
        if (options && arg == QLatin1String("--no-second-decoder")) {
            secondDecoder = false;
        } else if (options && arg == QLatin1String("--")) {
            options = false;
        } else if (options && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            std::fprintf(stderr, "plant-scan: unknown option %s\n\n%s", qPrintable(arg), HelpText);
            return ExitUnreadable;
        } else {
            files << arg;
        }
    }
    // With no files, the help goes to standard error and the exit code is 2.
    if (files.isEmpty()) {
        std::fputs(HelpText, stderr);
        return ExitUnreadable;
    }

    // The terminal's [Scanner] settings: the file's, each overridden by its option; a refused value
    // stops here (a support tool that silently read with other settings would mislead).
    QString fileSymbologies, fileItfLengths, fileReads;
    // A settings file that cannot be read stops the run with exit code 3 before any image is read.
    if (!settingsFile.isEmpty()) {
        try {
            const TIniFile ini(settingsFile);
            fileSymbologies = ini.ReadString(kScannerSection, kSymbologiesKey, QString());
            fileItfLengths = ini.ReadString(kScannerSection, kItfLengthsKey, QString());
            fileReads = ini.ReadString(kScannerSection, kReadsKey, QString());
        } catch (const std::exception &e) {
            std::fprintf(stderr, "plant-scan: %s: %s\n", qPrintable(settingsFile), e.what());
            return ExitSettingRefused;
        }
    }
    QList<TSymbologySettingProblem> problems;
    // Each option overrides the file's value only when it was given; an option that was not given
    // leaves its string null.
    const TSymbologySettings settings = ParseSymbologySettings(
        symbologies.isNull() ? fileSymbologies : symbologies, itfLengths.isNull() ? fileItfLengths : itfLengths,
        reads.isNull() ? fileReads : reads, problems);
    // Every refused setting is reported before exiting, not only the first.
    for (const TSymbologySettingProblem &p : problems)
        std::fprintf(stderr, "plant-scan: [%s] %s=%s refused: %s\n", qPrintable(kScannerSection), qPrintable(p.Key),
                     qPrintable(p.Value), qPrintable(p.Reason));
    if (!problems.isEmpty())
        return ExitSettingRefused;

    // Qt refuses images above its allocation limit (128 MiB), far below 40 megapixels at 4 or 8 bytes
    // a pixel: the limit is what ImageTooLarge allows, at 8 bytes a pixel (16-bit RGBA).
    QImageReader::setAllocationLimit(int(kMaxImagePixels * 8 / (1024 * 1024) + 1));

    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    bool allRead = true;
    // One luminance buffer is reused for every frame of every file.
    TLuminanceImage luminance;
    for (const QString &file : files) {
        QString format = QStringLiteral("-"), text;
        double ms = 0;
        const QFileInfo info(file);
        QImageReader reader(file);
        // A folder is not asked for a size. An invalid size means the header could not be read, so
        // no read is tried and the reason below falls to the reader's error.
        const QSize size = info.isDir() ? QSize() : reader.size();
        QImage image;
        if (size.isValid() && !ImageTooLarge(size))
            image = reader.read();
        if (image.isNull()) {
            allRead = false;
            QString why;
            // Reasons are checked in this order: folder, empty file, too large, then the reader's
            // own error text.
            if (info.isDir())
                why = QStringLiteral("is a folder");
            else if (info.isFile() && info.size() == 0)
                why = QStringLiteral("empty file");
            else if (size.isValid() && ImageTooLarge(size))
                why = QStringLiteral("larger than 40 megapixels (%1 × %2)").arg(size.width()).arg(size.height());
            else
                why = reader.errorString();
            std::fprintf(stderr, "plant-scan: %s: %s\n", qPrintable(file), qPrintable(why));
        } else {
            QElapsedTimer timer;
            timer.start();
            // Every frame of an animation in turn, as the camera's frames; the first delivered read
            // counts. Within a frame, the same decode again stands for further frames of the same label,
            // as many as its symbology needs.
            TSecondFrameRule rule;
            TDecodeResult delivered;
            for (;;) {
                CopyLuminance(image, luminance);
                const TDecodeResult read =
                    ReadBarcodeGuarded(luminance, secondDecoder, DefaultScanArea(), TEanUpcGuards(), settings);
                // The same frame's read is applied repeatedly until the rule delivers it. For
                // example, a symbology that needs 2 reads is delivered on the second apply. The
                // loop stops at kMaxReadsNeeded.
                for (int frame = 0; read.Found && !delivered.Found && frame < kMaxReadsNeeded; ++frame)
                    delivered = rule.Apply(read, settings.ReadsNeeded(read.Format));
                // Stops at the first delivered read, for a still image, or when the animation has
                // no further frame.
                if (delivered.Found || !reader.supportsAnimation() || !reader.canRead())
                    break;
                image = reader.read();
                if (image.isNull())
                    break;
            }
            // The time covers every frame decoded for this file, converted from nanoseconds to
            // milliseconds.
            ms = double(timer.nsecsElapsed()) / 1e6;
            if (delivered.Found) {
                format = BarcodeFormatName(delivered.Format);
                text = delivered.Text;
            }
        }
        // Each file gets a line, even an unreadable one, which shows "-" and an empty text.
        out << Escaped(file) << '\t' << format << '\t' << Escaped(text) << '\t' << QString::number(ms, 'f', 1)
            << '\n';
        out.flush();
    }
    return allRead ? 0 : ExitUnreadable;
}
