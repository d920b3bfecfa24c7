// make_damaged_set: writes the damaged frame set or one of the further sets (DamagedSet.h) into a folder,
// with truth.tsv naming each file's symbology, text and damage. The same seed gives the same files.
//
// Usage: make_damaged_set FOLDER [--set damaged|halfean|sliding|exposure|inkspread|photo] [--per-kind N]
//        [--seed S]

#include "DamagedSet.h"

#include "scanner/ZXingDelphiScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

// Every argument that is not a recognised option becomes the folder, so the last such argument
// wins. An option given last without its value is also taken as the folder. --per-kind is clamped
// to at least 1, so "0" or a non-number gives 1.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int perKind = kDamagedSetPerKind;
    unsigned seed = kDamagedSetSeed;
    QString folder, set = QStringLiteral("damaged");
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--per-kind") && i + 1 < args.size())
            perKind = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--set") && i + 1 < args.size())
            set = args[++i];
        else if (args[i] == QLatin1String("--seed") && i + 1 < args.size())
            seed = args[++i].toUInt();
        else
            folder = args[i];
    }
    // Exits with 2 on bad usage and with 1 on file errors.
    if (folder.isEmpty() || !FrameSetNames().contains(set)) {
        std::fprintf(stderr, "Usage: make_damaged_set FOLDER [--set %s] [--per-kind N] [--seed S]\n",
                     qPrintable(FrameSetNames().join(QLatin1Char('|'))));
        return 2;
    }
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    // Truncated on every run, so an earlier truth.tsv in the folder is replaced, not appended to.
    QFile truth(QDir(folder).filePath(QStringLiteral("truth.tsv")));
    if (!truth.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(truth.fileName()));
        return 1;
    }
    QTextStream out(&truth);
    // Each frame comes only from the set, its index, perKind and the seed, which makes runs
    // repeatable. Each frame adds one truth line with four tab-separated columns: file name,
    // symbology name, text and damage. scan_quality reads these columns in this order.
    const int count = FrameSetSize(set, perKind);
    for (int i = 0; i < count; ++i) {
        const TDamagedFrame f = MakeSetFrame(set, i, perKind, seed);
        if (!f.Image.save(QDir(folder).filePath(f.Name))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.Name));
            return 1;
        }
        out << f.Name << '\t' << BarcodeFormatName(f.Format) << '\t' << f.Text << '\t' << f.Damage << '\n';
    }
    std::fprintf(stderr, "%d frames in %s\n", count, qPrintable(folder));
    return 0;
}
