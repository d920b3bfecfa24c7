// plant-scan: reads barcodes from image files through the terminal's own camera decoding (the same
// luminance, decoders and guards) and prints, per file, what the terminal would have dispatched.

#include "scanner/GuardedDecode.h"
#include "scanner/ImageFolderFrameSource.h"
#include "scanner/Luminance.h"
#include "scanner/ZXingDelphiScanner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QTextStream>

#include <cstdio>

namespace
{

constexpr int ExitUnreadable = 2;

const char HelpText[] = R"(Usage: plant-scan [--no-second-decoder] FILE...

Reads each image file as the terminal's camera scanner reads a frame: its luminance is
decoded by zxing-cpp (the whole image) and, when that finds nothing, by ZBar (the aim area
drawn over the camera view: 10 to 90 % across, 30 to 70 % down), and only reads that pass the
terminal's guards (check digits, allowed lengths) count. A read whose symbology has no check
character (Code 39 without its check character, Codabar) needs the same
text in two frames; each file counts as seen twice.

Prints one line per file, tab-separated:
  FILE  FORMAT  TEXT  MS
FORMAT is the symbology name the terminal reports ("-" and an empty TEXT when nothing was
read); MS the decoding time in milliseconds. Tabs, line breaks and other control characters
in TEXT are shown escaped (\t, \n, \x1d, ...), a backslash as \\.

Options:
  --no-second-decoder   zxing-cpp alone, as the terminal with [Honeywell] DecodorSecundar=0
  -h, --help            this text

Exit code: 0 when every file could be read as an image, 2 otherwise (such a file is still
listed, with "-"). Images larger than a camera gives (40 megapixels) are not read.
)";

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
    for (const QString &arg : app.arguments().mid(1)) {
        if (options && (arg == QLatin1String("-h") || arg == QLatin1String("--help"))) {
            std::fputs(HelpText, stdout);
            return 0;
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
    if (files.isEmpty()) {
        std::fputs(HelpText, stderr);
        return ExitUnreadable;
    }

    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    bool allRead = true;
    TLuminanceImage luminance;
    for (const QString &file : files) {
        QString format = QStringLiteral("-"), text;
        double ms = 0;
        QImageReader reader(file);
        const QSize size = reader.size();
        QImage image;
        if (size.isValid() && !ImageTooLarge(size))
            image = reader.read();
        if (image.isNull()) {
            allRead = false;
            std::fprintf(stderr, "plant-scan: %s: %s\n", qPrintable(file),
                         size.isValid() && ImageTooLarge(size) ? "larger than 40 megapixels"
                                                               : qPrintable(reader.errorString()));
        } else {
            QElapsedTimer timer;
            timer.start();
            CopyLuminance(image, luminance);
            // The same decode twice stands for two frames of the same label.
            TSecondFrameRule rule;
            const TDecodeResult read = ReadBarcodeGuarded(luminance, secondDecoder);
            TDecodeResult delivered = rule.Apply(read);
            if (read.Found && !delivered.Found)
                delivered = rule.Apply(read);
            ms = double(timer.nsecsElapsed()) / 1e6;
            if (delivered.Found) {
                format = BarcodeFormatName(delivered.Format);
                text = delivered.Text;
            }
        }
        out << Escaped(file) << '\t' << format << '\t' << Escaped(text) << '\t' << QString::number(ms, 'f', 1)
            << '\n';
        out.flush();
    }
    return allRead ? 0 : ExitUnreadable;
}
