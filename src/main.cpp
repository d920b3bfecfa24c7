// The terminal: copies the start-up files, creates the one window in portrait and runs the event loop.

#include "app/MainForm.h"
#include "app/platform/AppLog.h"
#include "app/platform/CommandLineTexts.h"
#include "app/platform/DemoTour.h"
#include "app/platform/StopSignals.h"
#include "storage/Exceptions.h"
#include "storage/FunctiiGenerale.h"
#include "storage/SupportLog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QScreen>

#include <cstdio>
#include <cstring>

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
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
// Whether an X server answers at DISPLAY ("[host]:N[.S]", "unix:N"): a stale value (an autostart
// entry, a remote shell) names a display nobody serves, where Qt would abort.
bool xServerAnswers(const QByteArray &display)
{
    const int colon = display.lastIndexOf(':');
    if (colon < 0)
        return false;
    const QByteArray host = display.left(colon);
    bool ok = false;
    const int number = display.mid(colon + 1).split('.').value(0).toInt(&ok);
    if (!ok || number < 0 || number > 65535 - 6000)
        return false;
    if (host.isEmpty() || host == "unix" || host.startsWith('/')) {
        const QByteArray path = host.startsWith('/') ? display : "/tmp/.X11-unix/X" + QByteArray::number(number);
        // X servers on Linux listen on the abstract name too; either answers.
        for (const bool abstract : {true, false}) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            const int offset = abstract ? 1 : 0;
            if (path.size() + offset >= int(sizeof(addr.sun_path))) {
                ::close(fd);
                return false;
            }
            std::memcpy(addr.sun_path + offset, path.constData(), size_t(path.size()));
            const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size());
            const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), len) == 0;
            ::close(fd);
            if (connected)
                return true;
        }
        return false;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray port = QByteArray::number(6000 + number);
    if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0)
        return false;
    bool connected = false;
    for (addrinfo *a = found; a && !connected; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        connected = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return connected;
}

bool noDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return false;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    return !xServerAnswers(qgetenv("DISPLAY"));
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
    if (!onlyPrints(argc, argv) && noDisplay()) {
        if (!wantsTour(argc, argv)) {
            // Said in the window's language, like the help: a core application needs no display.
            QCoreApplication probe(argc, argv);
            const TCommandLineTexts words(optionValue(probe.arguments(), QStringLiteral("translation-dir")),
                                          optionValue(probe.arguments(), QStringLiteral("data-dir")));
            const QString line =
                QStringLiteral("terminal: ") +
                words(QStringLiteral("nu există un ecran pe care să se afișeze fereastra (niciun server X nu "
                                     "răspunde la DISPLAY și WAYLAND_DISPLAY nu este setat); --tour DIR "
                                     "desenează ecranele fără ecran"));
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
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
    // A stop asked by the system (shutdown, end of the session) or from a terminal ends like a close:
    // the settings are saved and the log says why the terminal stopped.
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, [](int signalNumber) {
        qCInfo(lcApp).noquote() << "terminal stop requested by" << StopSignals::name(signalNumber);
        QCoreApplication::exit(0);
    });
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
