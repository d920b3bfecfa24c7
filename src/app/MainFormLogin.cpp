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
        qCWarning(lcApp).noquote() << "login failed: secure connection refused:" << e.message();
        FDialogs->ShowMessage(TlsFailureMessage(e.failure(), edtServer->text().trimmed(), e.detail()));
    } catch (const Exception &e) {
        qCWarning(lcApp).noquote() << "login failed:" << e.message();
        FDialogs->ShowMessage(e.message());
    } catch (const std::exception &e) {
        qCWarning(lcApp).noquote() << "login failed:" << e.what();
        FDialogs->ShowMessage(QString::fromUtf8(e.what()));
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

void TMainForm::RestartLoginTimers()
{
    TimerKeppAlive->stop();
    TimerLogout->stop();
    if (!sqlc1->Connected())
        return;
    TimerKeppAlive->start(FOptions.KeepAliveMs);
    if (edtMinLogout->value() > 0) {
        TimerLogout->setInterval(edtMinLogout->value() * FOptions.LogoutMinuteMs);
        TimerLogout->start();
    }
}

void TMainForm::TimerKeppAliveTimer()
{
    TimerKeppAlive->stop();
    if (sqlc1->Connected() && FDSVelkanMob) {
        try {
            FDSVelkanMob->KeppAlive();
        } catch (const Exception &e) {
            FDialogs->ShowMessage(e.message());
        }
    }
    TimerKeppAlive->start(FOptions.KeepAliveMs);
}

void TMainForm::TimerLogoutTimer()
{
    if (sqlc1->Connected())
        Logout("inactivity");
}

void TMainForm::Logout(const char *cause)
{
    if (sqlc1->Connected())
        qCInfo(lcApp) << "logout:" << cause;
    TimerKeppAlive->stop();
    TimerLogout->stop();
    ClearRemnantPrefix();
    TabControl1->setCurrentWidget(TabLogin);
    FDSVelkanMob.reset();
    sqlc1->Close();
    emit loggedOut();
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
