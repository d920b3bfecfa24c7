// make_damaged_set: writes the damaged frame set (DamagedSet.h) into a folder, with truth.tsv naming each
// file's symbology, text and damage. The same seed gives the same files.
//
// Usage: make_damaged_set FOLDER [--per-kind N] [--seed S]

#include "DamagedSet.h"

#include "scanner/ZXingDelphiScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int perKind = kDamagedSetPerKind;
    unsigned seed = kDamagedSetSeed;
    QString folder;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--per-kind") && i + 1 < args.size())
            perKind = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--seed") && i + 1 < args.size())
            seed = args[++i].toUInt();
        else
            folder = args[i];
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "Usage: make_damaged_set FOLDER [--per-kind N] [--seed S]\n");
        return 2;
    }
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    QFile truth(QDir(folder).filePath(QStringLiteral("truth.tsv")));
    if (!truth.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(truth.fileName()));
        return 1;
    }
    QTextStream out(&truth);
    int count = 0;
    for (int s = 0; s < DamagedSetSymbologyCount(); ++s) {
        for (int d = 0; d < DamagedSetDamageCount(); ++d) {
            for (int i = 0; i < perKind; ++i) {
                const TDamagedFrame f = MakeDamagedFrame(s, d, i, perKind, seed);
                if (!f.Image.save(QDir(folder).filePath(f.Name))) {
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(f.Name));
                    return 1;
                }
                out << f.Name << '\t' << BarcodeFormatName(f.Format) << '\t' << f.Text << '\t' << f.Damage
                    << '\n';
                ++count;
            }
        }
    }
    std::fprintf(stderr, "%d frames in %s\n", count, qPrintable(folder));
    return 0;
}
