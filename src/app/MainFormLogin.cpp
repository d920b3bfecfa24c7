// The worker's login: connection and badge, configuration and menu options, the keep-alive and
// inactivity timers, logout and the application's life events.

#include "app/MainForm.h"
#include "app/MainFormScanner.h"
#include "app/ServerCalls.h"
#include "app/platform/AppLog.h"
#include "app/platform/Dialogs.h"
#include "app/widgets/TSwitch.h"
#include "server/DSConnection.h"
#include "server/DSErrors.h"
#include "server/DSVelkanClientMob.h"
#include "server/ServerName.h"
#include "storage/Exceptions.h"
#include "storage/FunctiiGenerale.h"
#include "translation/CVTrsStringsV2.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <limits>

TMenuOptions TMainForm::ParseOptionSet(const QString &text, const QString &notANumber)
{
    TMenuOptions set = 0;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = piece.trimmed().toInt(&ok);
        if (!ok)
            throw EConvertError(notANumber + QStringLiteral(": ") + piece);
        if (n >= 0 && n <= 15)
            set |= TMenuOptions(1u << n);
    }
    return set;
}

void TMainForm::Login(std::function<void()> done)
{
    FBarCodeLogin = FNewBarCode;
    ConnectAndLogin(
        [this](bool accepted) {
            if (accepted) {
                SignalOutcome(false, lblSimbolLogin);
                TabControl1->setCurrentWidget(TabMenu);
            } else {
                SignalOutcome(true, lblSimbolLogin);
            }
            RestartLoginTimers();
        },
        std::move(done));
}

namespace
{
// What the login's calls bring back to the window.
struct TLoginResult {
    bool opened = false;
    bool accepted = false;
    QStringList codes, names;
    QString options;
};
} // namespace

void TMainForm::ConnectAndLogin(std::function<void(bool)> then, std::function<void()> after)
{
    const auto fail = [this](const std::exception &e) {
        if (dynamic_cast<const EDataSnapTlsError *>(&e)) {
            // The certificate's verdict in English, with the library's own words.
            qCWarning(lcApp).noquote() << "login failed: secure connection refused:" << LogText(e);
        } else {
            qCWarning(lcApp).noquote() << "login failed:" << LogText(e);
        }
        ShowMessage(ErrorText(e));
    };
    // The settings are read now, on the window's thread; the call thread reads no widget.
    const QString host = edtServer->text().trimmed();
    // The name is checked here so that the worker reads why in the own language; such a message
    // holds no connection word.
    switch (CheckServerName(host)) {
    case TServerNameCheck::Valid:
        break;
    case TServerNameCheck::Empty:
        fail(Exception(Trs().rsServerNesetat));
        then(false);
        after();
        return;
    default:
        fail(Exception(QString(Trs().rsNumeServerInvalidX).replace(QStringLiteral("%s"), host)));
        then(false);
        after();
        return;
    }
    const QString port = QString::number(FOptions.ServerPort);
    const QString protocol = ServerProtocol();
    const QString caFile = ServerCAFile();
    const QString language = EngineExists() ? EngineLangASCIIName() : QString();
    const QString badge = FBarCodeLogin;
    const QString config = FCodConfigPardix;
    auto r = std::make_shared<TLoginResult>();
    FConnected = false;
    PostCall(
        [this, r, host, port, protocol, caFile, language, badge, config] {
            FDSVelkanMob.reset();
            sqlc1->Close();
            sqlc1->SetParam(QStringLiteral("HostName"), host);
            sqlc1->SetParam(QStringLiteral("Port"), port);
            sqlc1->SetParam(QStringLiteral("CommunicationProtocol"), protocol);
            sqlc1->SetParam(QStringLiteral("CAFile"), caFile);
            sqlc1->Open();
            r->opened = true;
            FDSVelkanMob = std::make_unique<TDataSnapVelkanMobileClient>(sqlc1->DBXConnection());
            r->accepted = FDSVelkanMob->LoginCVVelkan(badge);
            if (!r->accepted)
                return;
            if (!language.isEmpty())
                FDSVelkanMob->SetLanguage(language);
            r->codes = TextToLines(FDSVelkanMob->ListaCodConfigPardix());
            r->names = TextToLines(FDSVelkanMob->ListaDenConfigPardix());
            FDSVelkanMob->SetConfigPardix(config);
            r->options = FDSVelkanMob->OptiuniPardix();
        },
        [this, r, then, fail, protocol, host](std::exception_ptr error) {
            // A refused badge, or a failure after the connection opened, leaves it open.
            FConnected = r->opened;
            try {
                if (error)
                    std::rethrow_exception(error);
                if (!r->accepted) {
                    // The server says no more than that: the badge is unknown, blocked or not allowed here.
                    qCWarning(lcApp) << "login refused: the server did not accept the badge (unknown, blocked "
                                        "or not allowed on this terminal)";
                    then(false);
                    return;
                }
                *FListaCodConfigPardix = r->codes;
                cbxDenConfigPardix->clear();
                cbxDenConfigPardix->addItems(r->names);
                cbxDenConfigPardix->setCurrentIndex(FListaCodConfigPardix->indexOf(FCodConfigPardix));
                ApplyMenuOptions(r->options);
                WriteSideFiles();
                qCInfo(lcApp).noquote() << "login: worker logged in on" << protocol << host << "configuration"
                                        << (FCodConfigPardix.isEmpty() ? QStringLiteral("(none)")
                                                                       : FCodConfigPardix);
                then(true);
            } catch (const std::exception &e) {
                fail(e);
                then(false);
            }
        },
        std::move(after));
}

void TMainForm::ApplyMenuOptions(const QString &optionText)
{
    const TMenuOptions set = ParseOptionSet(optionText, Trs().rsNuEsteUnNumar);
    const bool noConfig = FCodConfigPardix.isEmpty();
    const struct {
        int option;
        QPushButton *button;
        bool withoutConfig;
    } table[] = {
        {1, sbtnInregistrare, true},    {2, sbtnInregistrareCadru, false}, {3, sbtnInregistrareProfil, false},
        {4, sbtnCrearePachet, true},    {5, sbtnContinutPachet, true},     {6, sbtnLivrareNumar, true},
        {7, sbtnLivrareGrupa, true},    {8, sbtnLocatiiCom, true},         {9, sbtnGestiuneResturi, true},
        {10, sbtnLocatiiTocCcv, false},
    };
    for (const auto &row : table)
        row.button->setVisible((set & (1u << row.option)) != 0 || (row.withoutConfig && noConfig));
}

int TMainForm::MaxLogoutMinutes(int minuteMs)
{
    return minuteMs > 0 ? std::numeric_limits<int>::max() / minuteMs : std::numeric_limits<int>::max();
}

void TMainForm::RestartLoginTimers()
{
    TimerKeppAlive->stop();
    TimerLogout->stop();
    // The worker is active again: a timer that fired during a box or a call has nothing left to do.
    FKeepAliveDue = false;
    FLogoutDue = false;
    if (!FConnected)
        return;
    TimerKeppAlive->start(FOptions.KeepAliveMs);
    if (edtMinLogout->value() > 0) {
        // In 64 bits: the product of minutes and milliseconds overflows an int long before the
        // spin box's maximum; a longer time than the timer holds waits as long as it can.
        const qint64 ms = qint64(edtMinLogout->value()) * FOptions.LogoutMinuteMs;
        TimerLogout->setInterval(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
        TimerLogout->start();
    }
}

void TMainForm::TimerKeppAliveTimer()
{
    TimerKeppAlive->stop();
    // Inside a message box the keep-alive would add a box to the box; while calls run or codes wait,
    // they keep the session alive themselves.
    if (FMessageDepth > 0 || Busy()) {
        FKeepAliveDue = true;
        return;
    }
    FKeepAliveDue = false;
    if (!FConnected)
        return;
    if (FDSVelkanMob) {
        PostCall([this] { FDSVelkanMob->KeppAlive(); },
                 [this](std::exception_ptr error) {
                     try {
                         if (error)
                             std::rethrow_exception(error);
                     } catch (const std::exception &e) {
                         qCWarning(lcApp).noquote() << "keep-alive failed:" << LogText(e);
                         ShowMessage(ErrorText(e));
                     }
                 });
    }
    TimerKeppAlive->start(FOptions.KeepAliveMs);
}

void TMainForm::TimerLogoutTimer()
{
    TimerLogout->stop();
    if (FMessageDepth > 0 || FInDispatch || CallsInFlight() > 0) {
        FLogoutDue = true;
        return;
    }
    FLogoutDue = false;
    if (FConnected)
        Logout("inactivity");
}

void TMainForm::ActOnDueTimers()
{
    if (FMessageDepth > 0 || FInDispatch || CallsInFlight() > 0)
        return;
    if (FLogoutDue)
        TimerLogoutTimer();
    else if (FKeepAliveDue && !Busy())
        TimerKeppAliveTimer();
}

void TMainForm::ShowMessage(const QString &text)
{
    ++FMessageDepth;
    try {
        FDialogs->ShowMessage(text);
    } catch (...) {
        --FMessageDepth;
        throw;
    }
    --FMessageDepth;
    // Codes accepted while the box was open follow it (a dispatch restarts them itself).
    if (FMessageDepth == 0 && !FInDispatch && !FBarCodeQueue.empty())
        TimerUseBarcode->start();
    // Deferred: the caller may still be inside the handler that showed the box.
    if (FMessageDepth == 0 && (FLogoutDue || FKeepAliveDue))
        QTimer::singleShot(0, this, [this] { ActOnDueTimers(); });
}

void TMainForm::Logout(const char *cause)
{
    if (FConnected)
        qCInfo(lcApp) << "logout:" << cause;
    TimerKeppAlive->stop();
    TimerLogout->stop();
    FKeepAliveDue = false;
    FLogoutDue = false;
    // Nothing typed or scanned for this worker may reach the next worker's login.
    edtBarCode->clear();
    const QStringList dropped = TakeWaitingCodes();
    TabControl1->setCurrentWidget(TabLogin);
    // A call still running belongs to this login: its outcome is not shown (the mode changed).
    NewScanMode();
    lblSimbolLogin->clear();
    FConnected = false;
    // The connection is used by one thread at a time: the call thread while a call runs, else this one.
    if (CallsInFlight() > 0) {
        PostCall(
            [this] {
                FDSVelkanMob.reset();
                sqlc1->Close();
            },
            nullptr);
    } else {
        FDSVelkanMob.reset();
        sqlc1->Close();
    }
    UpdateBusy();
    emit loggedOut();
    if (!dropped.isEmpty()) {
        qCWarning(lcApp) << "logout dropped" << dropped.size() << "waiting codes";
        ShowMessage(
            QString(Trs().rsCoduriNetrimiseLaLogoutX).replace(QStringLiteral("%s"), dropped.join(QStringLiteral(", "))));
    }
}

void TMainForm::sbtnIesireClick()
{
    if (Busy())
        return;
    if (!lbCoduri->isHidden())
        lbCoduri->hide();
    else
        Logout("the worker's exit button");
}

void TMainForm::AppEventBecameActive()
{
    StopSoftwareScan();
    FScanner->CreateDecodeManager();
}

void TMainForm::AppEventEnteredBackground()
{
    if (SwitchLogoutBackgroud->isChecked())
        Logout("the terminal left the foreground");
    StopSoftwareScan();
    FScanner->DestroyDecodeManager();
}

void TMainForm::AppEventWillTerminate()
{
    StopSoftwareScan();
    FScanner->DestroyDecodeManager();
}
