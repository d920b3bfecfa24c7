// The terminal: copies the start-up files, creates the one window in portrait and runs the event loop.

#include "app/MainForm.h"
#include "app/platform/AppLog.h"
#include "app/platform/CommandLineTexts.h"
#include "app/platform/DemoTour.h"
#include "storage/Exceptions.h"
#include "storage/FunctiiGenerale.h"
#include "storage/SupportLog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QScreen>

#include <cstdio>
#include <memory>

namespace
{
// The start-up files are copied before anything else, as soon as the program's units are set up.
void copyStartUpFilesOnce()
{
    try {
        CopyStartUpFiles();
    } catch (const Exception &e) {
        std::fprintf(stderr, "terminal: start-up files not copied: %s\n", e.what());
    }
}

// --help and --version only print: they need no display, so they are answered by a core
// application (a GUI application ends at once where no display can be opened).
bool onlyPrints(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "-h" || a == "--help" || a == "--help-all" || a == "-v" || a == "--version")
            return true;
    }
    return false;
}

// The value of --name VALUE or --name=VALUE, read before the parser runs: the folders that
// decide the language of the help.
QString optionValue(const QStringList &args, const QString &name)
{
    const QString option = QStringLiteral("--") + name;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == option && i + 1 < args.size())
            return args[i + 1];
        if (args[i].startsWith(option + QLatin1Char('=')))
            return args[i].mid(option.size() + 1);
    }
    return QString();
}

// Whether the parser will print words (the help, an error): only then are the command line's texts
// looked up in a table. An option missing here only costs that look-up.
bool parserPrints(const QStringList &args)
{
    QCommandLineParser probe;
    probe.addHelpOption();
    probe.addVersionOption();
    for (const char *valued : {"data-dir", "translation-dir", "camera-source", "tour"})
        probe.addOption(QCommandLineOption(QString::fromLatin1(valued), QString(), QStringLiteral("DIR")));
    return !probe.parse(args) || probe.isSet(QStringLiteral("help")) ||
           probe.isSet(QStringLiteral("help-all")) || !probe.positionalArguments().isEmpty();
}
} // namespace

int main(int argc, char *argv[])
{
    std::unique_ptr<QCoreApplication> core;
    if (onlyPrints(argc, argv))
        core = std::make_unique<QCoreApplication>(argc, argv);
    else
        core = std::make_unique<QApplication>(argc, argv);
    QCoreApplication &app = *core;
    QCoreApplication::setApplicationName(QStringLiteral("terminal"));
    QCoreApplication::setOrganizationName(QStringLiteral("CVVelkan"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PLANT_VERSION));

    TCommandLineTexts words(optionValue(app.arguments(), QStringLiteral("translation-dir")),
                            optionValue(app.arguments(), QStringLiteral("data-dir")));
    const bool printing = parserPrints(app.arguments());
    if (printing)
        words.InstallForParser();
    const auto tr = [&](const QString &ro) { return printing ? words(ro) : ro; };
    QCommandLineParser parser;
    parser.setApplicationDescription(TCommandLineTexts::Wrapped(
        tr(QStringLiteral(
            "Terminalul de coduri de bare al fabricii: lucrătorul se autentifică cu legitimația, "
            "alege o operație și scanează.")) +
        QLatin1Char(' ') +
        tr(QStringLiteral("Numele serverului se completează în setări (ecranul de autentificare, butonul de "
                          "setări, „Setări”); terminalul se conectează la portul 57001 al acelui server."))));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataDir(
        QStringLiteral("data-dir"),
        tr(QStringLiteral("Păstrează Settings.ini, Lang.ini și listele de configurații în DIR în loc de "
                          "CVVelkan_Pardix din folderul de documente.")),
        QStringLiteral("DIR"));
    const QCommandLineOption trsDir(
        QStringLiteral("translation-dir"),
        tr(QStringLiteral("Citește tabelele de traducere din DIR în loc de folderul Translation de lângă "
                          "executabil.")),
        QStringLiteral("DIR"));
    const QCommandLineOption cameraSource(
        QStringLiteral("camera-source"),
        tr(QStringLiteral("Folosește imaginile din DIR drept cadre ale camerei, în locul camerei (foi demo, "
                          "dispozitive fără cameră).")),
        QStringLiteral("DIR"));
    parser.addOption(dataDir);
    parser.addOption(trsDir);
    parser.addOption(cameraSource);
    const QCommandLineOption tour = DemoTourOption(tr);
    parser.addOption(tour);
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "terminal: %s\n",
                     qPrintable(words(QStringLiteral("argument neașteptat „%1”; vedeți --help"))
                                    .arg(parser.positionalArguments().constFirst())));
        return 2;
    }
    for (const QCommandLineOption *o : {&trsDir, &cameraSource}) {
        if (parser.isSet(*o) && !QFileInfo(parser.value(*o)).isDir()) {
            std::fprintf(stderr, "terminal: --%s: %s\n", qPrintable(o->names().constFirst()),
                         qPrintable(words(QStringLiteral("„%1” nu este un folder")).arg(parser.value(*o))));
            return 2;
        }
    }

    // Every message from here on reaches the support log, which opens once the data folder is known.
    TSupportLog::InstallMessageHandler();
    qCInfo(lcApp).noquote() << "terminal" << QCoreApplication::applicationVersion() << "starting, Qt"
                            << qVersion() << "pid" << QCoreApplication::applicationPid();
    copyStartUpFilesOnce();

    TMainFormOptions options;
    options.DataDir = parser.value(dataDir);
    options.TranslationDir = parser.value(trsDir);
    options.CameraSource = parser.value(cameraSource);
    options.SupportLog = true;

    TMainForm window(options);
    // Portrait: the window is taller than wide; on a hand-held device it fills the screen.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize available = screen->availableSize();
        if (available.width() < TMainForm::DesignWidth || available.height() < TMainForm::DesignHeight)
            window.resize(std::min(available.width(), TMainForm::DesignWidth),
                          std::min(available.height(), TMainForm::DesignHeight));
    }
    window.show();
    if (parser.isSet(tour)) {
        DemoTourOptions tourOptions;
        tourOptions.OutputDir = parser.value(tour);
        StartDemoTour(&window, tourOptions);
    }
    const int exitCode = app.exec();
    qCInfo(lcApp).noquote() << "terminal" << QCoreApplication::applicationVersion() << "stopping, exit code"
                            << exitCode;
    return exitCode;
}
