/*
 * Drives the main window through a scripted demo session with no one at the screen. It logs in
 * with the badge, then goes through the table of menu stops in order: it presses each button,
 * answers an input dialog where one is expected, scans the demo barcodes, photographs the screen
 * into the output folder and returns to the menu. Everything runs on the GUI thread by polling
 * inside short nested event loops. A timer watcher records and closes modal message boxes, each
 * check or pressing failure adds one to a failure count, and StartDemoTour turns that count into
 * the exit code.
 */
#include "app/platform/DemoTour.h"
#include "app/widgets/BoundedText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace
{

// One menu entry of the tour: the button, the screen it opens, the value typed into its dialog
// (if it asks), whether the default location is set first, and the demo barcodes scanned there.
struct Stop {
    const char *button;
    const char *screen;
    // Null when the button opens no input dialog; Visit answers a dialog only when this is set.
    const char *dialogValue;
    bool locationFirst;
    // Scanned in order on the opened screen; with an empty list the screen is only photographed.
    QStringList barcodes;
};

const QList<Stop> &Stops()
{
    // Built once and visited in this order. Each name must match an object name in the window,
    // because a name that is not found makes Click count a failure.
    static const QList<Stop> stops{
        {"sbtnInregistrare", "TabInregProdFinit", nullptr, true, {"L-A01", "PF-0015"}},
        {"sbtnInregistrareCadru", "TabInregProdFinit", nullptr, true, {"L-A01", "RM-0003"}},
        {"sbtnInregistrareProfil", "TabInregProdFinit", nullptr, true, {"L-A02", "PR-0003"}},
        {"sbtnCrearePachet", "TabPachetMob", nullptr, false, {"PF-0016", "PF-0017"}},
        {"sbtnContinutPachet", "TabContinutPachet", nullptr, false, {"PK0001"}},
        {"sbtnLivrareNumar", "TabLivrare", "4711", false, {"PF-0001"}},
        {"sbtnLivrareGrupa", "TabLivrare", "1", false, {"PF-0005"}},
        {"sbtnLocatiiCom", "TabLocatiiComanda", "2024-0101", false, {}},
        {"sbtnLocatiiTocCcv", "TabLocatiiTocCcv", nullptr, false, {"L-TOC", "RM-0005"}},
        {"sbtnGestiuneResturi", "TabGestRest", nullptr, false, {"R1001"}},
    };
    return stops;
}

class Tour
{
public:
    Tour(QWidget *window, const DemoTourOptions &options) : FWindow(window), FOptions(options)
    {
        // Message boxes are modal and run their own loop, out of reach of the steps: a watcher
        // reads and closes them from inside that loop.
        FWatcher.setInterval(100);
        // Runs every 100 ms, inside a message box's own exec loop as well, so a modal box never
        // stalls the tour.
        QObject::connect(&FWatcher, &QTimer::timeout, [this] { CloseMessageBoxes(); });
    }

    int Run()
    {
        QDir().mkpath(FOptions.OutputDir);
        FLogFile.setFileName(QDir(FOptions.OutputDir).filePath(QStringLiteral("tour.txt")));
        // The open is not checked; when it fails, Log writes to stdout only.
        FLogFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
        FWatcher.start();
        FWindow->show();
        // A predicate that is never true turns Wait into a pause of exactly the timeout.
        Wait([] { return false; }, 200); // let the window settle and paint once

        if (Step(QStringLiteral("TabLogin"), [&] { return ActiveScreen() == QLatin1String("TabLogin"); }))
            Log(QStringLiteral("ok TabLogin: %1").arg(ScreenSummary()));
        // Cleared so that only boxes raised by the login scan decide whether it was refused.
        FDialogMessages.clear();
        Scan(FOptions.Badge, QStringLiteral("TabLogin"));
        // A login refused with a message (no server, a wrong server name) ends the wait at once.
        const bool answered = Step(QStringLiteral("TabMenu"), [&] {
            return ActiveScreen() == QLatin1String("TabMenu") ||
                   (!FDialogMessages.isEmpty() && ActiveScreen() == QLatin1String("TabLogin"));
        });
        // Answered but still on TabLogin means a message box came instead of the menu.
        if (answered && ActiveScreen() == QLatin1String("TabMenu")) {
            Shot(QStringLiteral("TabMenu"));
            for (const Stop &stop : Stops())
                Visit(stop);
            Click(QStringLiteral("sbtnIesire"));
            Step(QStringLiteral("logout"), [&] { return ActiveScreen() == QLatin1String("TabLogin"); });
            // After a login the settings list the configurations the server offers.
            OpenSettings();
        } else {
            if (answered)
                Log(QStringLiteral("FAILED: the login was refused: %1")
                        .arg(FDialogMessages.join(QStringLiteral(" | "))));
            Log(QStringLiteral("the menu was not reached: is the server running and named in the settings?"));
            // Every stop counts as failed, so with the ten stops the count is at least ten and the
            // exit code is 1.
            FFailures += Stops().size();
        }
        FWatcher.stop();
        Log(FFailures == 0 ? QStringLiteral("tour finished: every screen reached")
                           : QStringLiteral("tour finished with %1 failed step(s)").arg(FFailures));
        return FFailures;
    }

private:
    // Searches all descendants of the window by object name; returns null when none has that name
    // and type.
    template <class T = QWidget> T *Find(const QString &name) const { return FWindow->findChild<T *>(name); }

    QString ActiveScreen() const
    {
        auto *pages = Find<QStackedWidget>(QStringLiteral("TabControl1"));
        return pages && pages->currentWidget() ? pages->currentWidget()->objectName() : QString();
    }

    // Checks the predicate first, so one that already holds returns true at once. Otherwise it
    // runs a local event loop for about 20 ms per turn, letting timers, signals and painting
    // proceed, until the predicate holds or timeoutMs has passed. A 200 ms pause takes about ten
    // turns.
    bool Wait(const std::function<bool()> &done, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() >= timeoutMs)
                return false;
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }

    void Log(const QString &line)
    {
        // Flushed at once, so progress can be seen while stdout is piped.
        std::fprintf(stdout, "tour: %s\n", line.toUtf8().constData());
        std::fflush(stdout);
        if (FLogFile.isOpen()) {
            FLogFile.write(line.toUtf8() + '\n');
            FLogFile.flush();
        }
    }

    // A step that times out counts one failure and names the screen that was in front at that
    // moment.
    bool Step(const QString &what, const std::function<bool()> &reached)
    {
        const bool ok = Wait(reached, FOptions.StepTimeoutMs);
        if (!ok) {
            ++FFailures;
            Log(QStringLiteral("FAILED: %1 (the screen in front is %2)").arg(what, ActiveScreen()));
        }
        return ok;
    }

    bool Click(const QString &name)
    {
        auto *b = Find<QAbstractButton>(name);
        // While a server call runs the controls that lead elsewhere are disabled: wait for it.
        if (b && b->isVisibleTo(FWindow))
            Wait([&] { return b->isEnabled(); }, FOptions.StepTimeoutMs);
        // A missing or hidden button fails at once; one still disabled after the wait fails too.
        if (!b || !b->isVisibleTo(FWindow) || !b->isEnabled()) {
            ++FFailures;
            Log(QStringLiteral("FAILED: no button %1 to press").arg(name));
            return false;
        }
        b->click();
        return true;
    }

    // Types a barcode into the barcode field and confirms it, then waits for the answer. With a
    // name, the screen is photographed with the code typed, before it is confirmed.
    void Scan(const QString &code, const QString &shotBeforeConfirm = QString())
    {
        auto *edit = Find<QLineEdit>(QStringLiteral("edtBarCode"));
        if (!edit) {
            ++FFailures;
            Log(QStringLiteral("FAILED: no barcode field"));
            return;
        }
        // The window tells when a dispatch has ended; a timer started by that signal serves as
        // the flag (no type of our own needed to receive it).
        QTimer answered;
        answered.setSingleShot(true);
        // A single-shot timer with a day-long interval stays active from the moment
        // dispatchFinished starts it until well past any step timeout, so isActive() serves as the
        // flag.
        answered.setInterval(24 * 3600 * 1000);
        // Looked up at run time and connected with the string-based syntax, because the window's
        // type is not known here; the connection ends when the timer goes out of scope.
        const bool hasSignal = FWindow->metaObject()->indexOfSignal("dispatchFinished()") >= 0;
        if (hasSignal)
            QObject::connect(FWindow, SIGNAL(dispatchFinished()), &answered, SLOT(start()));
        edit->setText(code);
        if (!shotBeforeConfirm.isEmpty())
            Shot(shotBeforeConfirm);
        // Click has already counted and logged the failure.
        if (!Click(QStringLiteral("btnCodBareOK")))
            return;
        bool ok;
        if (hasSignal) {
            ok = Wait([&] { return answered.isActive(); }, FOptions.StepTimeoutMs);
        } else {
            // Without the signal: the overlay shows the call; wait for it to go.
            auto *overlay = Find(QStringLiteral("rectComunicatie"));
            // Gives the overlay time to appear; without this pause the wait could see it not yet
            // shown and return at once.
            Wait([] { return false; }, 100);
            ok = Wait([&] { return !overlay || !overlay->isVisible(); }, FOptions.StepTimeoutMs);
        }
        Wait([] { return false; }, 50); // the answer painted
        if (!ok) {
            ++FFailures;
            Log(QStringLiteral("FAILED: no answer to %1").arg(code));
        }
    }

    bool AnswerDialog(const QString &value)
    {
        QDialog *dialog = nullptr;
        // On each poll it scans the top-level widgets for a visible QDialog named
        // InputQueryDialog, keeping the last one found.
        const bool shown = Wait(
            [&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<QDialog *>(w);
                        d && d->isVisible() && d->objectName() == QLatin1String("InputQueryDialog"))
                        dialog = d;
                return dialog != nullptr;
            },
            FOptions.StepTimeoutMs);
        if (!shown) {
            ++FFailures;
            Log(QStringLiteral("FAILED: no input dialog appeared"));
            return false;
        }
        // When the field is missing, the dialog is still confirmed, without a value.
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("edtValue0")))
            edit->setText(value);
        Wait([] { return false; }, 50);
        // For example, the value 4711 gives a picture named "dialog-4711".
        ShotOf(dialog, QStringLiteral("dialog-") + value);
        if (auto *ok = dialog->findChild<QAbstractButton *>(QStringLiteral("btnOK")))
            ok->click();
        else
            dialog->accept();
        return true;
    }

    void OpenSettings()
    {
        auto *panel = Find(QStringLiteral("MainPanel"));
        if (!panel || !Click(QStringLiteral("sbtnSettings")))
            return;
        // The panel is open once it has moved right and its x is unchanged over IsSliding's 60 ms
        // sample.
        Step(QStringLiteral("settings opened"), [&] { return panel->x() > 0 && !IsSliding(panel); });
        // The demo sets no administrator password: "Setări" opens the administrator area at once.
        if (auto *admin = Find(QStringLiteral("rAdminSettings"));
            admin && Click(QStringLiteral("btnSetariAdmin")))
            Step(QStringLiteral("administrator settings"), [&] { return admin->isVisible(); });
        Shot(QStringLiteral("Settings"));
        // The same button toggles the panel closed.
        Click(QStringLiteral("sbtnSettings"));
        Step(QStringLiteral("settings closed"), [&] { return panel->x() == 0 && !IsSliding(panel); });
    }

    bool IsSliding(QWidget *panel)
    {
        // Samples x twice, 60 ms apart, while pumping events; each poll of a step that uses it
        // therefore costs about 60 ms.
        const int x = panel->x();
        Wait([] { return false; }, 60);
        return panel->x() != x;
    }

    void Visit(const Stop &stop)
    {
        const QString button = QLatin1String(stop.button);
        const QString screen = QLatin1String(stop.screen);
        FDialogMessages.clear();
        // Compared at the end to mark the stop "ok" or "--" in the log.
        const int failuresBefore = FFailures;
        if (!Click(button))
            return;
        if (stop.dialogValue)
            AnswerDialog(QLatin1String(stop.dialogValue));
        // Also requires that no modal widget is open, so an input dialog left open means the
        // screen was not reached.
        if (!Step(button + QStringLiteral(" opens ") + screen,
                  [&] { return ActiveScreen() == screen && !QApplication::activeModalWidget(); })) {
            // Returns to the menu so that the next stop still starts from the menu.
            BackToMenu();
            return;
        }
        if (stop.locationFirst) {
            // Sets the default location before the scans; only Click's own failure counting
            // applies.
            Click(QStringLiteral("btnInregProdFinit_Locatie"));
        }
        for (const QString &code : stop.barcodes)
            Scan(code);
        const QString name = screen + QLatin1Char('-') + button;
        Shot(name);
        // Any message box during the stop counts as one failure, however many were shown.
        if (!FDialogMessages.isEmpty()) {
            ++FFailures;
            Log(QStringLiteral("FAILED: %1 showed a message: %2")
                    .arg(button, FDialogMessages.join(QStringLiteral(" | "))));
        }
        Log(QStringLiteral("%1 %2: %3")
                .arg(FFailures == failuresBefore ? QStringLiteral("ok") : QStringLiteral("--"), name,
                     ScreenSummary()));
        BackToMenu();
    }

    // What the screen in front shows: its message texts and the line at the top of each memo's
    // view (a memo scrolled past its first line shows another one).
    QString ScreenSummary() const
    {
        // Returns empty when there is no page stack or no current page.
        auto *pages = Find<QStackedWidget>(QStringLiteral("TabControl1"));
        if (!pages || !pages->currentWidget())
            return QString();
        QStringList parts;
        // Only labels visible within the stack with non-blank text are included, with whitespace
        // collapsed by simplified().
        for (auto *l : pages->currentWidget()->findChildren<QLabel *>())
            if (l->isVisibleTo(pages) && !l->text().trimmed().isEmpty())
                parts << WithoutLayoutMarks(l->text()).simplified();
        for (auto *m : pages->currentWidget()->findChildren<QPlainTextEdit *>())
            if (!m->toPlainText().isEmpty())
                parts << WithoutLayoutMarks(m->cursorForPosition(QPoint(0, 0)).block().text()).simplified();
        return parts.join(QStringLiteral(" / "));
    }

    void BackToMenu()
    {
        auto *pages = Find<QStackedWidget>(QStringLiteral("TabControl1"));
        if (pages && pages->currentWidget()) {
            // Presses the first visible button whose name starts with sbtnBack. When there is
            // none, the step below fails unless the menu is already in front.
            for (auto *b : pages->currentWidget()->findChildren<QAbstractButton *>())
                if (b->objectName().startsWith(QLatin1String("sbtnBack")) && b->isVisibleTo(pages)) {
                    Wait([&] { return b->isEnabled(); }, FOptions.StepTimeoutMs);
                    b->click();
                    break;
                }
        }
        Step(QStringLiteral("back to the menu"), [&] { return ActiveScreen() == QLatin1String("TabMenu"); });
    }

    void Shot(const QString &name)
    {
        // A 30 ms pause so that the latest change has been painted before the grab.
        Wait([] { return false; }, 30);
        ShotOf(FWindow, name);
    }

    void ShotOf(QWidget *w, const QString &name)
    {
        // Numbered with a two-digit counter so the files sort in order of taking: the third
        // picture of TabMenu is "03-TabMenu.png". The counter advances even when the save fails.
        const QString file =
            QDir(FOptions.OutputDir)
                .filePath(QStringLiteral("%1-%2.png").arg(++FShots, 2, 10, QLatin1Char('0')).arg(name));
        // grab renders the widget into a pixmap; a failed save counts one failure.
        if (!w->grab().save(file)) {
            ++FFailures;
            Log(QStringLiteral("FAILED: cannot write %1").arg(file));
        }
    }

    void CloseMessageBoxes()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible())
                continue;
            // Recorded so that the login check and Visit can count the box as a failure or a
            // refusal.
            FDialogMessages << WithoutLayoutMarks(box->text());
            Log(QStringLiteral("message: %1").arg(WithoutLayoutMarks(box->text())));
            ShotOf(box, QStringLiteral("message"));
            // Closed with result 0, which ends the box's own event loop and lets the waiting code
            // go on.
            box->done(0);
        }
    }

    QWidget *FWindow;
    DemoTourOptions FOptions;
    QTimer FWatcher;
    QFile FLogFile;
    QStringList FDialogMessages;
    int FFailures = 0;
    int FShots = 0;
};

} // namespace

// Defines the --tour option with a DIR value; translate is applied to each Romanian sentence
// separately, and the two results are joined with a space.
QCommandLineOption DemoTourOption(const std::function<QString(const QString &)> &translate)
{
    return QCommandLineOption(
        QStringLiteral("tour"),
        translate(
            QStringLiteral("Fără ecran: se autentifică cu o legitimație demo, vizitează fiecare ecran cu un "
                           "cod de bare demo și scrie în DIR o captură a fiecăruia, apoi se închide (cod de "
                           "ieșire 1 când un ecran nu a fost atins).")) +
            QLatin1Char(' ') +
            translate(QStringLiteral("Are nevoie de serverul demo (plant-server) numit în setări.")),
        QStringLiteral("DIR"));
}

// Runs the whole tour on the caller's thread before returning the failure count.
int RunDemoTour(QWidget *window, const DemoTourOptions &options)
{
    Tour tour(window, options);
    return tour.Run();
}

void StartDemoTour(QWidget *window, const DemoTourOptions &options)
{
    // The zero-delay timer runs the tour once the event loop has started; with the window as
    // context, it does not run if the window is destroyed first. The process then exits with 0
    // when nothing failed, else with 1.
    QTimer::singleShot(0, window, [window, options] {
        const int failures = RunDemoTour(window, options);
        QCoreApplication::exit(failures == 0 ? 0 : 1);
    });
}
