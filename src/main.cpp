// The terminal: copies the start-up files, creates the one window in portrait and runs the event loop.

#include "app/MainForm.h"
#include "app/platform/DemoTour.h"
#include "storage/Exceptions.h"
#include "storage/FunctiiGenerale.h"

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

// A GUI application aborts where no display can be opened. The tour draws its screens offscreen
// there; the terminal itself says in one line why it cannot start.
bool noDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return false;
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool wantsTour(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--tour" || a.startsWith("--tour="))
            return true;
    }
    return false;
}
} // namespace

int main(int argc, char *argv[])
{
    if (!onlyPrints(argc, argv) && noDisplay()) {
        if (!wantsTour(argc, argv)) {
            std::fprintf(stderr, "terminal: no display to show the window on (DISPLAY and WAYLAND_DISPLAY "
                                 "are not set); --tour DIR draws the screens without one\n");
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::unique_ptr<QCoreApplication> core;
    if (onlyPrints(argc, argv))
        core = std::make_unique<QCoreApplication>(argc, argv);
    else
        core = std::make_unique<QApplication>(argc, argv);
    QCoreApplication &app = *core;
    QCoreApplication::setApplicationName(QStringLiteral("terminal"));
    QCoreApplication::setOrganizationName(QStringLiteral("CVVelkan"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PLANT_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Barcode terminal of the plant: a worker logs in with a badge, picks an operation and scans.\n"
        "The server name is set in the settings (login screen, settings button, \"Setări\"); the\n"
        "terminal connects to port 57001 of that server."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataDir(
        QStringLiteral("data-dir"),
        QStringLiteral("Keep Settings.ini, Lang.ini and the configuration lists in DIR "
                       "instead of the documents folder's CVVelkan_Pardix."),
        QStringLiteral("DIR"));
    const QCommandLineOption trsDir(
        QStringLiteral("translation-dir"),
        QStringLiteral("Read the translation tables from DIR instead of the folder "
                       "Translation beside the executable."),
        QStringLiteral("DIR"));
    const QCommandLineOption cameraSource(
        QStringLiteral("camera-source"),
        QStringLiteral("Use the images of DIR as camera frames instead of the "
                       "camera (demo sheets, machines without a camera)."),
        QStringLiteral("DIR"));
    parser.addOption(dataDir);
    parser.addOption(trsDir);
    parser.addOption(cameraSource);
    const QCommandLineOption tour = DemoTourOption();
    parser.addOption(tour);
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "terminal: unexpected argument \"%s\"; see --help\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        return 2;
    }
    for (const QCommandLineOption *o : {&trsDir, &cameraSource}) {
        if (parser.isSet(*o) && !QFileInfo(parser.value(*o)).isDir()) {
            std::fprintf(stderr, "terminal: --%s: \"%s\" is not a folder\n",
                         qPrintable(o->names().constFirst()), qPrintable(parser.value(*o)));
            return 2;
        }
    }

    copyStartUpFilesOnce();

    TMainFormOptions options;
    options.DataDir = parser.value(dataDir);
    options.TranslationDir = parser.value(trsDir);
    options.CameraSource = parser.value(cameraSource);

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
    return app.exec();
}
