// The worker's login: connection and badge, configuration and menu options, the keep-alive and
// inactivity timers, logout and the application's life events.

#include "app/MainForm.h"
#include "app/MainFormScanner.h"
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

void TMainForm::Login()
{
    FBarCodeLogin = FNewBarCode;
    if (ConnectAndLogin()) {
        SignalOutcome(false, lblSimbolLogin);
        TabControl1->setCurrentWidget(TabMenu);
    } else {
        SignalOutcome(true, lblSimbolLogin);
    }
    RestartLoginTimers();
}

bool TMainForm::ConnectAndLogin()
{
    try {
        FDSVelkanMob.reset();
        sqlc1->Close();
        const QString host = edtServer->text().trimmed();
        // The name is checked here so that the worker reads why in the own language; such a
        // message holds no connection word.
        switch (CheckServerName(host)) {
        case TServerNameCheck::Valid:
            break;
        case TServerNameCheck::Empty:
            throw Exception(Trs().rsServerNesetat);
        default:
            throw Exception(QString(Trs().rsNumeServerInvalidX).replace(QStringLiteral("%s"), host));
        }
        sqlc1->SetParam(QStringLiteral("HostName"), host);
        sqlc1->SetParam(QStringLiteral("Port"), QString::number(FOptions.ServerPort));
        sqlc1->SetParam(QStringLiteral("CommunicationProtocol"), ServerProtocol());
        sqlc1->SetParam(QStringLiteral("CAFile"), ServerCAFile());
        sqlc1->Open();
        FDSVelkanMob = std::make_unique<TDataSnapVelkanMobileClient>(sqlc1->DBXConnection());
        if (!FDSVelkanMob->LoginCVVelkan(FBarCodeLogin)) {
            qCInfo(lcApp) << "login refused: the server does not know the badge";
            return false;
        }
        if (EngineExists())
            FDSVelkanMob->SetLanguage(EngineLangASCIIName());
        *FListaCodConfigPardix = TextToLines(FDSVelkanMob->ListaCodConfigPardix());
        const QStringList names = TextToLines(FDSVelkanMob->ListaDenConfigPardix());
        cbxDenConfigPardix->clear();
        cbxDenConfigPardix->addItems(names);
        cbxDenConfigPardix->setCurrentIndex(FListaCodConfigPardix->indexOf(FCodConfigPardix));
        FDSVelkanMob->SetConfigPardix(FCodConfigPardix);
        ApplyMenuOptions();
        WriteSideFiles();
        qCInfo(lcApp).noquote() << "login: worker logged in on" << ServerProtocol()
                                << edtServer->text().trimmed() << "configuration"
                                << (FCodConfigPardix.isEmpty() ? QStringLiteral("(none)") : FCodConfigPardix);
        return true;
    } catch (const EDataSnapTlsError &e) {
        // The certificate's verdict in the worker's language; the library's own words go to the log.
        qCWarning(lcApp).noquote() << "login failed: secure connection refused:" << e.detail();
        ShowMessage(ErrorText(e));
    } catch (const std::exception &e) {
        const QString text = ErrorText(e);
        qCWarning(lcApp).noquote() << "login failed:" << text;
        ShowMessage(text);
    }
    return false;
}

void TMainForm::ApplyMenuOptions()
{
    const TMenuOptions set = ParseOptionSet(FDSVelkanMob->OptiuniPardix(), Trs().rsNuEsteUnNumar);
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
    if (!sqlc1->Connected())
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
    // Inside a message box or a call the keep-alive would run a second call nested in the first.
    if (FMessageDepth > 0 || FInDispatch) {
        FKeepAliveDue = true;
        return;
    }
    FKeepAliveDue = false;
    if (sqlc1->Connected() && FDSVelkanMob) {
        try {
            FDSVelkanMob->KeppAlive();
        } catch (const std::exception &e) {
            ShowMessage(ErrorText(e));
        }
    }
    if (sqlc1->Connected())
        TimerKeppAlive->start(FOptions.KeepAliveMs);
}

void TMainForm::TimerLogoutTimer()
{
    TimerLogout->stop();
    if (FMessageDepth > 0 || FInDispatch) {
        FLogoutDue = true;
        return;
    }
    FLogoutDue = false;
    if (sqlc1->Connected())
        Logout("inactivity");
}

void TMainForm::ActOnDueTimers()
{
    if (FMessageDepth > 0 || FInDispatch)
        return;
    if (FLogoutDue)
        TimerLogoutTimer();
    else if (FKeepAliveDue)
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
    if (FMessageDepth == 0 && !FInDispatch && (FDispatchAgain || !FBarCodeQueue.empty())) {
        FDispatchAgain = false;
        TimerUseBarcode->start();
    }
    // Deferred: the caller may still be inside the handler that showed the box.
    if (FMessageDepth == 0 && (FLogoutDue || FKeepAliveDue))
        QTimer::singleShot(0, this, [this] { ActOnDueTimers(); });
}

void TMainForm::Logout(const char *cause)
{
    if (sqlc1->Connected())
        qCInfo(lcApp) << "logout:" << cause;
    TimerKeppAlive->stop();
    TimerLogout->stop();
    FKeepAliveDue = false;
    FLogoutDue = false;
    ClearRemnantPrefix();
    // Nothing typed or scanned for this worker may reach the next worker's login.
    edtBarCode->clear();
    const int dropped = int(FBarCodeQueue.size());
    FBarCodeQueue.clear();
    TimerUseBarcode->stop();
    FDispatchAgain = false;
    TabControl1->setCurrentWidget(TabLogin);
    lblSimbolLogin->clear();
    FDSVelkanMob.reset();
    sqlc1->Close();
    emit loggedOut();
    if (dropped > 0)
        ShowMessage(QString(Trs().rsCoduriNetrimiseLaLogoutX)
                        .replace(QStringLiteral("%s"), QString::number(dropped)));
}

void TMainForm::sbtnIesireClick()
{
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
