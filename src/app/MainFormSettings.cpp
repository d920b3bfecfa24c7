// The settings layer under the main panel: the slide, the administrator lock and password,
// language, configuration and scanner kind.

#include "app/MainForm.h"
#include "app/MainFormScanner.h"
#include "app/platform/AppLog.h"
#include "app/platform/Dialogs.h"
#include "app/platform/KeyboardWedgeFilter.h"
#include "app/platform/PasswordHash.h"
#include "app/widgets/BoundedText.h"
#include "app/widgets/TRectangle.h"
#include "server/DSErrors.h"
#include "storage/Exceptions.h"
#include "storage/FunctiiGenerale.h"
#include "storage/IniFile.h"
#include "translation/CVTrsStringsV2.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVariantAnimation>

namespace
{
// The section of Settings.ini that holds the administrator password and the configuration code.
const QString kSection = QStringLiteral("Configuratie");
const QString kPasswordKey = QStringLiteral("ParolaSetari");
} // namespace

void TMainForm::sbtnSettingsClick()
{
    if (Busy())
        return;
    ToggleSettingsPanel();
}

void TMainForm::ToggleSettingsPanel()
{
    // Each slide, in either direction, locks the administrator area again. The panel counts as
    // filling the window only once the slide ends at 0.
    FMainPanelFills = false;
    Lock();
    const int x = MainPanel->x();
    FloatAnimationShowSettings->stop();
    FloatAnimationShowSettings->setStartValue(double(x));
    // An x within one pixel of 0 counts as closed, so the panel slides right. For example, a width
    // of 480 and a button 40 wide give an end of 435.
    if (std::abs(x) <= 1) {
        FloatAnimationShowSettings->setEndValue(double(width() - sbtnSettings->width() - 5));
        sbtnSettings->setProperty("look", QStringLiteral("arrowlefttoolbutton"));
        sbtnSettings->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    } else {
        FloatAnimationShowSettings->setEndValue(0.0);
        sbtnSettings->setProperty("look", QStringLiteral("detailstoolbutton"));
        sbtnSettings->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        // On closing, the minutes are checked and the settings are saved. A save error is
        // reported, but the slide still runs.
        LogoutMinutesEntered();
        try {
            SaveSettings();
        } catch (const std::exception &e) {
            TellSettingsNotSaved(ErrorText(e));
        }
    }
    FloatAnimationShowSettings->start();
}

void TMainForm::FloatAnimationShowSettingsFinish()
{
    // Only a slide that ends at 0 restores the filling layout; the signal below is sent in both
    // directions.
    if (MainPanel->x() == 0) {
        FMainPanelFills = true;
        LayoutOverlays();
    }
    emit settingsSlideFinished();
}

void TMainForm::Lock()
{
    rAdminSettings->hide();
    btnSetariAdmin->setText(Trs().rsSetari);
}

void TMainForm::Unlock()
{
    rAdminSettings->show();
    btnSetariAdmin->setText(Trs().rsSchimbaParola);
}

void TMainForm::btnSetariAdminClick()
{
    // Once the area is unlocked, the same button changes the password instead.
    if (!rAdminSettings->isHidden()) {
        AskNewPassword();
        return;
    }
    QString stored;
    try {
        stored = OpenSettings()->ReadString(kSection, kPasswordKey, QString());
    } catch (const std::exception &) {
        // Without the file the password cannot be checked: the area stays locked.
        ShowMessage(Trs().rsSetariAdminBlocate);
        return;
    }
    // With no password stored, the area unlocks without asking.
    if (stored.isEmpty()) {
        Unlock();
        return;
    }
    FDialogs->InputQuery(
        Trs().rsParola, {Trs().rsParola}, {QString()}, {true}, [this](bool ok, const QStringList &values) {
            if (!ok)
                return;
            Guard([&] {
                const QString entered = values.value(0);
                // The stored value is read again when the answer arrives, not reused from before
                // the dialog.
                const QString now = OpenSettings()->ReadString(kSection, kPasswordKey, QString());
                // NoPassword also unlocks. Mismatch leaves the area locked with no message.
                switch (PasswordHash::Verify(entered, now)) {
                case PasswordHash::VerifyResult::NoPassword:
                case PasswordHash::VerifyResult::Match:
                    Unlock();
                    break;
                case PasswordHash::VerifyResult::MatchPlain:
                    // A password kept in clear by an older installation: replace it by its hash
                    // as soon as it can be written; the right password unlocks either way.
                    Unlock();
                    try {
                        WriteUserSetting(kSection, kPasswordKey, PasswordHash::Make(entered));
                    } catch (const std::exception &e) {
                        TellSettingsNotSaved(ErrorText(e));
                    }
                    break;
                case PasswordHash::VerifyResult::Mismatch:
                    break;
                }
            });
        });
}

void TMainForm::AskNewPassword()
{
    // The password is asked twice. Nothing is written unless both entries match, and either dialog
    // can be cancelled.
    FDialogs->InputQuery(Trs().rsNouaParola, {Trs().rsNouaParola}, {QString()}, {true},
                         [this](bool ok, const QStringList &first) {
                             if (!ok)
                                 return;
                             const QString entered = first.value(0);
                             FDialogs->InputQuery(
                                 Trs().rsReintroducetiParola, {Trs().rsReintroducetiParola}, {QString()},
                                 {true}, [this, entered](bool ok2, const QStringList &second) {
                                     if (!ok2)
                                         return;
                                     if (second.value(0) != entered) {
                                         ShowMessage(Trs().rsParolaGresita);
                                         return;
                                     }
                                     Guard([&] {
                                         WriteUserSetting(kSection, kPasswordKey,
                                                          PasswordHash::Make(entered));
                                     });
                                 });
                         });
}

void TMainForm::cbxLimbaChange()
{
    Guard([this] {
        // The language is applied inside Guard. It is then written to the ini separately, with its
        // own message if the write fails.
        const QString ascii = LangFromUnicodeName(cbxLimba->currentText());
        if (EngineExists())
            EngineSetLanguage(ascii);
        else
            CreateEngine(ascii);
        TranslateWindow();
        RetranslateRuntimeTexts();
    });
    try {
        WriteLangToIni(FRootPath, LangFromUnicodeName(cbxLimba->currentText()));
    } catch (const std::exception &e) {
        TellSettingsNotSaved(ErrorText(e));
    }
}

void TMainForm::LogoutMinutesEntered()
{
    // The timer holds a little over 35,000 minutes; a longer time is refused where it is typed.
    const int max = MaxLogoutMinutes(FOptions.LogoutMinuteMs);
    // Values up to the limit are kept as typed. A larger value is cut to the limit, and the worker
    // is told that limit.
    if (edtMinLogout->value() <= max)
        return;
    edtMinLogout->setValue(max);
    ShowMessage(QString(Trs().rsMinuteLogoutPreaMulteX).replace(QStringLiteral("%s"), QString::number(max)));
}

void TMainForm::cbxDenConfigPardixChange()
{
    const int index = cbxDenConfigPardix->currentIndex();
    // The index is -1 when the combo is empty, and it may run past a shorter code list; both cases
    // change nothing.
    if (index < 0 || index >= FListaCodConfigPardix->size())
        return;
    FCodConfigPardix = FListaCodConfigPardix->at(index);
    try {
        WriteUserSetting(kSection, QStringLiteral("Cod"), FCodConfigPardix);
    } catch (const std::exception &e) {
        TellSettingsNotSaved(ErrorText(e));
    }
}

void TMainForm::ScanerClick()
{
    // The barcode panel and the start button show only while a software scanner is chosen.
    pnlBarCode->setVisible(SoftwareScannerSelected());
    sbtnStartSoftwareScanner->setVisible(SoftwareScannerSelected());
    // If none of the three buttons is checked, the current kind stays unchanged.
    if (ScanerZXing->isChecked())
        SetScannerKind(TScannerKind::ZXing);
    else if (ScanerZXingDelphi->isChecked())
        SetScannerKind(TScannerKind::ZXingDelphi);
    else if (ScanerZebra->isChecked())
        SetScannerKind(TScannerKind::ZebraDataWedge);
}

void TMainForm::SetScannerKind(TScannerKind kind)
{
    FScanner->SetKind(kind);
    static const char *const names[] = {"none", "ZXing", "Zebra (keyboard wedge)",
                                        "internal camera (ZXingDelphi)"};
    // Masking with 3 keeps the index inside the four names.
    qCInfo(lcApp) << "scanner kind:" << names[static_cast<int>(kind) & 3];
    // A keyboard-wedge scanner types its barcodes: with the Zebra kind a fast burst ending in
    // Enter is one barcode.
    FWedge->setEnabled(kind == TScannerKind::ZebraDataWedge);
}

TScannerKind TMainForm::ScannerKind() const
{
    return FScanner->Kind();
}

// The texts the program sets itself and that follow the language while they show their
// resting state.
void TMainForm::RetranslateRuntimeTexts()
{
    ShowPlantSettings();
    btnSetariAdmin->setText(rAdminSettings->isHidden() ? Trs().rsSetari : Trs().rsSchimbaParola);
    // A scan counts as running while the camera view is visible.
    const bool scanning = !imgCamera->isHidden();
    sbtnStartSoftwareScanner->setText(scanning ? Trs().rsStop : Trs().rsScaneaza);
    // The default caption is restored only when no location is awaited and the caption holds no
    // ':'. Any other text is left as it is.
    if (!FLocationWaiting && !btnInregProdFinit_Locatie->text().contains(QLatin1Char(':')))
        btnInregProdFinit_Locatie->setText(Trs().rsLocatiePrestabilita);
}

void TMainForm::ShowPlantSettings()
{
    // The label may be absent, in which case there is nothing to show.
    if (!lblSetariFabrica)
        return;
    lblSetariFabrica->setVisible(!FPlantKeys.isEmpty());
    if (FPlantKeys.isEmpty()) {
        lblSetariFabrica->clear();
        return;
    }
    QStringList keys;
    // Each key is stored as "Section/Key" and shown as "[Section] Key". For example,
    // "Scanner/Reads" becomes "[Scanner] Reads", and the part after the first slash is kept whole.
    for (const QString &k : FPlantKeys)
        keys << QStringLiteral("[%1] %2").arg(k.section(QLatin1Char('/'), 0, 0), k.section(QLatin1Char('/'), 1));
    // The file's path stays on one line.
    lblSetariFabrica->setText(KeepCodesWhole(
        FillPercentS(Trs().rsSetariFabricaXY, {FOptions.PlantSettingsFile, keys.join(QStringLiteral(", "))})));
}
