// Window creation and destruction, the settings file and its two side files.

#include "app/MainForm.h"
#include "app/ServerCalls.h"
#include "app/MainFormScanner.h"
#include "app/platform/AppLog.h"
#include "app/platform/ApplicationEvents.h"
#include "app/platform/Dialogs.h"
#include "app/platform/Feedback.h"
#include "app/platform/KeyboardWedgeFilter.h"
#include "app/widgets/BoundedText.h"
#include "app/widgets/TRectangle.h"
#include "app/widgets/TSwitch.h"
#include "server/DSConnection.h"
#include "server/DSErrors.h"
#include "server/DSVelkanClientMob.h"
#include "server/ServerSettings.h"
#include "storage/Exceptions.h"
#include "storage/FunctiiGenerale.h"
#include "storage/IniFile.h"
#include "storage/SupportLog.h"
#include "translation/CVTrsStringsV2.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <algorithm>

Q_LOGGING_CATEGORY(lcApp, "plant.app")

namespace
{
const QString kSettingsFile = QStringLiteral("Settings.ini");
const QString kSideCodes = QStringLiteral("FListaCodConfigPardix.Text");
const QString kSideNames = QStringLiteral("cbxDenConfigPardix.Items.Text");

// The data folder holds the settings file, which may hold the server's credentials: only its
// owner enters it (0700), and the settings file is owner-only too (0600), also when an older
// installation made them readable by others.
void KeepDataFolderPrivate(const QString &folder)
{
    const QFileDevice::Permissions ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QFileInfo info(folder);
    if (info.isDir() && (info.permissions() & others)) {
        if (QFile::setPermissions(folder, ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser |
                                              QFileDevice::ExeUser))
            qCInfo(lcApp).noquote() << "data folder" << folder << "made private to its owner (0700)";
        else
            qCWarning(lcApp).noquote() << "data folder" << folder << "stays readable by others";
    }
    const QString settings = QDir(folder).filePath(kSettingsFile);
    QFileInfo file(settings);
    if (file.isFile() && (file.permissions() & others)) {
        if (!QFile::setPermissions(settings, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser))
            qCWarning(lcApp).noquote() << "settings file" << settings << "stays readable by others";
    }
}

// The keys whose values come from the plant's file (its DeviceID never does).
QStringList PlantGivenKeys(const TSettingsLayers &settings)
{
    QStringList keys = settings.PlantKeys();
    keys.removeIf([](const QString &k) { return k.compare(QLatin1String("Server/DeviceID"), Qt::CaseInsensitive) == 0; });
    return keys;
}

QString withTrailingSeparator(QString path)
{
    path = QDir::cleanPath(path);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
} // namespace

TMainForm::TMainForm(const TMainFormOptions &options, QWidget *parent)
    : QWidget(parent), FListaCodConfigPardix(std::make_unique<QStringList>()), FOptions(options),
      sqlc1(std::make_unique<TDSConnection>())
{
    BuildLayout();
    FormCreate();
}

TMainForm::~TMainForm()
{
    FormDestroy();
}

void TMainForm::FormCreate()
{
    // 1. The main panel fills the window.
    FMainPanelFills = true;
    LayoutOverlays();

    // 2. Application events.
    ApplicationEvents *events = FOptions.AppEvents;
    if (!events) {
        auto own = std::make_unique<QtApplicationEvents>();
        own->watchWindow(this);
        events = own.get();
        FOwnAppEvents = std::move(own);
    }
    connect(events, &ApplicationEvents::becameActive, this, &TMainForm::AppEventBecameActive);
    connect(events, &ApplicationEvents::enteredBackground, this, &TMainForm::AppEventEnteredBackground);
    connect(events, &ApplicationEvents::willTerminate, this, &TMainForm::AppEventWillTerminate);

    // 3. Input dialogs answer through a completion; message boxes are modal.
    FDialogs = FOptions.DialogsImpl;
    if (!FDialogs) {
        auto dialogs = std::make_unique<QtDialogs>(this);
        dialogs->setCatalogue([this]() -> const TCVTrsStringsV2 * { return &Trs(); });
        FOwnDialogs = std::move(dialogs);
        FDialogs = FOwnDialogs.get();
    }
    FFeedback = new Feedback(this);

    // 4. The scanner facade with the camera view and the completion handler.
    FScanner = std::make_unique<TScannerPort>(
        imgCamera, FOptions.CameraSource,
        [this](const QString &format, const QString &content) { ScannerCompleted(format, content); });
    FScanner->SetMessageHandler([this](const QString &message) {
        qCWarning(lcApp).noquote() << "scanner:" << message;
        ShowMessage(message);
    });
    FScanner->SetCatalogue([this]() -> const TCVTrsStringsV2 * { return &Trs(); });
    FScanner->SetFailedHandler([this] { SoftwareScanFailed(); });
    // Keyboard-wedge scanners type their barcodes; with the Zebra kind a burst is one barcode.
    FWedge = new KeyboardWedgeFilter(this);
    FWedge->onBarcode = [this](const QString &barcode) { ScannerCompleted(QString(), barcode); };
    FWedge->attach(this);

    // Wiring of the controls.
    connect(btnCodBareOK, &QPushButton::clicked, this, [this] { SubmitBarCodeEdit(); });
    connect(sbtnStartSoftwareScanner, &QPushButton::clicked, this,
            [this] { sbtnStartSoftwareScannerClick(); });
    connect(TimerUseBarcode, &QTimer::timeout, this, [this] { TimerUseBarcodeTimer(); });
    // Server calls run on a thread of their own; the band counts the seconds of a call.
    FCalls = std::make_unique<TServerCalls>();
    FCommTicker = new QTimer(this);
    FCommTicker->setInterval(250);
    connect(FCommTicker, &QTimer::timeout, this, [this] { TickCommunication(); });
    // A new screen starts with an empty field, and codes scanned before it are not sent to it.
    connect(TabControl1, &QStackedWidget::currentChanged, this, [this] {
        edtBarCode->clear();
        NewScanMode();
    });
    rectCoduriNetrimise->installEventFilter(this);
    connect(TimerKeppAlive, &QTimer::timeout, this, [this] { TimerKeppAliveTimer(); });
    connect(TimerLogout, &QTimer::timeout, this, [this] { TimerLogoutTimer(); });
    connect(sbtnIesire, &QToolButton::clicked, this, [this] { sbtnIesireClick(); });
    connect(sbtnSettings, &QToolButton::clicked, this, [this] { sbtnSettingsClick(); });
    connect(btnSetariAdmin, &QPushButton::clicked, this, [this] { btnSetariAdminClick(); });
    connect(cbxLimba, &QComboBox::activated, this, [this] { cbxLimbaChange(); });
    connect(cbxDenConfigPardix, &QComboBox::activated, this, [this] { cbxDenConfigPardixChange(); });
    for (QToolButton *b : {ScanerZXingDelphi, ScanerZXing, ScanerZebra})
        connect(b, &QToolButton::clicked, this, [this] { ScanerClick(); });
    connect(edtMinLogout, &QSpinBox::editingFinished, this, [this] { LogoutMinutesEntered(); });
    connect(SwitchSemnale, &TSwitch::toggled, this, [this](bool on) { FFeedback->setEnabled(on); });
    connect(sbtnInregistrare, &QPushButton::clicked, this, [this] { sbtnInregistrareClick(); });
    connect(sbtnInregistrareCadru, &QPushButton::clicked, this, [this] { sbtnInregistrareCadruClick(); });
    connect(sbtnInregistrareProfil, &QPushButton::clicked, this, [this] { sbtnInregistrareProfilClick(); });
    connect(sbtnCrearePachet, &QPushButton::clicked, this, [this] { sbtnCrearePachetClick(); });
    connect(sbtnContinutPachet, &QPushButton::clicked, this, [this] { sbtnContinutPachetClick(); });
    connect(sbtnLivrareNumar, &QPushButton::clicked, this, [this] { sbtnLivrareNumarClick(); });
    connect(sbtnLivrareGrupa, &QPushButton::clicked, this, [this] { sbtnLivrareGrupaClick(); });
    connect(sbtnLocatiiCom, &QPushButton::clicked, this, [this] { sbtnLocatiiComClick(); });
    connect(sbtnLocatiiTocCcv, &QPushButton::clicked, this, [this] { sbtnLocatiiTocCcvClick(); });
    connect(sbtnGestiuneResturi, &QPushButton::clicked, this, [this] { sbtnGestiuneResturiClick(); });
    connect(btnInregProdFinit_Locatie, &QPushButton::clicked, this,
            [this] { btnInregProdFinit_LocatieClick(); });
    connect(lbCoduri, &QListWidget::itemClicked, this, [this] { lbCoduriItemClick(); });

    FloatAnimationShowSettings = new QVariantAnimation(this);
    FloatAnimationShowSettings->setObjectName(QStringLiteral("FloatAnimationShowSettings"));
    FloatAnimationShowSettings->setDuration(200);
    connect(FloatAnimationShowSettings, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &x) { MainPanel->move(qRound(x.toDouble()), 0); });
    connect(FloatAnimationShowSettings, &QVariantAnimation::finished, this,
            [this] { FloatAnimationShowSettingsFinish(); });

    // 5.-6.
    ScanerZXing->hide();
    TabControl1->setCurrentWidget(TabLogin);
    LayoutOverlays();
    FBarCodeLogin.clear();

    // 7. The data folder.
    FRootPath = withTrailingSeparator(
        FOptions.DataDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                                         QStringLiteral("/CVVelkan_Pardix")
                                   : FOptions.DataDir);
    if (!QDir().mkpath(FRootPath))
        qCWarning(lcApp) << "cannot create the data folder" << FRootPath;
    KeepDataFolderPrivate(FRootPath);
    if (FOptions.SupportLog)
        OpenSupportLog();

    // 8.
    FListaCodConfigPardix->clear();
    FCodConfigPardix.clear();

    // 9.-10. Languages and the translation engine.
    FTrsPath =
        withTrailingSeparator(FOptions.TranslationDir.isEmpty()
                                  ? QCoreApplication::applicationDirPath() + QStringLiteral("/Translation")
                                  : FOptions.TranslationDir);
    cbxLimba->clear();
    cbxLimba->addItems(TrsLanguages(FTrsPath));
    if (cbxLimba->count() > 0) {
        QString ascii;
        try {
            ascii = ReadLangFromIni(FRootPath, true);
        } catch (const std::exception &e) {
            qCWarning(lcApp) << "Lang.ini not read:" << e.what();
        }
        if (cbxLimba->findText(LangToUnicodeName(ascii)) < 0)
            ascii = QStringLiteral("English");
        cbxLimba->setCurrentIndex(cbxLimba->findText(LangToUnicodeName(ascii)));
        // The language applies whether or not the choice can be kept.
        Guard([this] {
            const QString chosen = LangFromUnicodeName(cbxLimba->currentText());
            try {
                CreateEngine(chosen);
            } catch (const std::exception &e) {
                if (chosen == QLatin1String("English"))
                    throw;
                // The chosen table is refused (another layout, damaged): the English table speaks for
                // the window, and the refusal is said in English too, not in the Romanian the engine
                // had when it refused.
                qCWarning(lcApp).noquote() << "translation table refused:" << chosen << "-" << e.what();
                const QString why = ErrorText(e);
                CreateEngine(QStringLiteral("English"));
                cbxLimba->setCurrentIndex(cbxLimba->findText(LangToUnicodeName(QStringLiteral("English"))));
                TranslateWindow();
                ShowMessage(
                    QString(why).replace(TCVTrsStringsV2().rsFisierIncompatibil, Trs().rsFisierIncompatibil));
                return;
            }
            TranslateWindow();
        });
        try {
            WriteLangToIni(FRootPath, ascii);
        } catch (const std::exception &e) {
            TellSettingsNotSaved(ErrorText(e));
        }
    }

    // 11.
    FDeviceId.clear();
    Lock();

    // 12.-14.
    Guard([this] { LoadSettings(); });
    LogSettingsRead();
    ShowPlantSettings();
    ReportSettingsProblems();
    FFeedback->setEnabled(SwitchSemnale->isChecked());
    if (ScanerZebra->isChecked())
        SetScannerKind(TScannerKind::ZebraDataWedge);
    else if (ScanerZXing->isChecked())
        SetScannerKind(TScannerKind::ZXing);
    else if (ScanerZXingDelphi->isChecked())
        SetScannerKind(TScannerKind::ZXingDelphi);
    pnlBarCode->setVisible(SoftwareScannerSelected());
    sbtnStartSoftwareScanner->setVisible(SoftwareScannerSelected());
    RetranslateRuntimeTexts();

    // 15. The credentials: the device identifier follows the user name; both values can be set by
    // an administrator in Settings.ini (the plant's standard values otherwise).
    TServerCredentials credentials;
    try {
        credentials = ReadServerCredentials(*OpenSettings());
    } catch (const Exception &e) {
        qCWarning(lcApp) << "server credentials:" << e.message();
    }
    sqlc1->SetParam(QStringLiteral("DSAuthenticationUser"), credentials.UserPrefix + FDeviceId);
    sqlc1->SetParam(QStringLiteral("DSAuthenticationPassword"), credentials.Password);

    // 16. No connection until the first badge.
    FDSVelkanMob.reset();
}

void TMainForm::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    TimerUseBarcode->stop();
    TimerKeppAlive->stop();
    TimerLogout->stop();
    if (FWedge)
        qApp->removeEventFilter(FWedge);
    if (FScanner)
        FScanner->DestroyDecodeManager();
    // A call still waiting for the server ends now; outcomes not yet shown are dropped with the thread.
    sqlc1->CancelCalls();
    FCalls.reset();
    FDSVelkanMob.reset();
    sqlc1->Close();
    try {
        SaveSettings();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "settings not saved:" << e.what();
    }
    FreeEngine();
    FListaCodConfigPardix.reset();
}

QString TMainForm::SettingsFileName() const
{
    return FRootPath + kSettingsFile;
}

std::unique_ptr<TSettingsLayers> TMainForm::OpenSettings() const
{
    return std::make_unique<TSettingsLayers>(SettingsFileName(), FOptions.PlantSettingsFile);
}

void TMainForm::WriteUserSetting(const QString &section, const QString &key, const QString &value)
{
    TIniFile ini(SettingsFileName());
    ini.SetOwnerOnly(true);
    ini.WriteString(section, key, value);
    ini.UpdateFile();
}

void TMainForm::LoadSettings()
{
    // A settings file that cannot be read (a folder of that name, a huge file) leaves every key at
    // its default (or the plant's value) instead of stopping at the first one; it is not written
    // over either.
    std::unique_ptr<TSettingsLayers> file;
    bool readable = true;
    try {
        file = OpenSettings();
    } catch (const std::exception &e) {
        readable = false;
        file = std::make_unique<TSettingsLayers>(QString(), FOptions.PlantSettingsFile);
        if (!FToldNotRead) {
            FToldNotRead = true;
            ShowMessage(QString(Trs().rsSetariIlizibileX).replace(QStringLiteral("%s"), ErrorText(e)));
        }
    }
    TSettingsLayers &ini = *file;
    if (!ini.PlantError().isEmpty())
        qCWarning(lcApp).noquote() << "the plant's settings file is left out:" << ini.PlantError();
    edtServer->setText(ini.ReadString(QStringLiteral("Server"), QStringLiteral("HostName"), QString()));
    // A value that is not a protocol is never read as plain HTTP: the secure one is kept.
    SwitchHttps->setChecked(ini.ReadChoice(QStringLiteral("Server"), QStringLiteral("Protocol"),
                                           {QStringLiteral("http"), QStringLiteral("https")},
                                           QStringLiteral("http"), QStringLiteral("https")) ==
                            QLatin1String("https"));

    const QString kind = ini.ReadChoice(
        QStringLiteral("Honeywell"), QStringLiteral("ScanerType"),
        {QStringLiteral("ZXingDelphi"), QStringLiteral("ZXing"), QStringLiteral("Zebra")},
        QStringLiteral("ZXingDelphi"), QStringLiteral("ZXingDelphi"), Qt::CaseSensitive);
    if (kind == QLatin1String("Zebra"))
        ScanerZebra->setChecked(true);
    else if (kind == QLatin1String("ZXing"))
        ScanerZXing->setChecked(true);
    else
        ScanerZXingDelphi->setChecked(true);

    SwitchLogoutBackgroud->setChecked(
        ini.ReadCheckedBool(QStringLiteral("Server"), QStringLiteral("LogoutAutoBackgroud"), true));
    edtMinLogout->setValue(std::clamp(
        ini.ReadInteger(QStringLiteral("Server"), QStringLiteral("LogoutAuto"), 0), edtMinLogout->minimum(),
        std::min(edtMinLogout->maximum(), MaxLogoutMinutes(FOptions.LogoutMinuteMs))));
    SwitchSemnale->setChecked(ini.ReadCheckedBool(QStringLiteral("Configuratie"), QStringLiteral("Semnale"), true));
    // ZBar after zxing-cpp for camera frames; an administrator turns it off in the file.
    FScanner->SetSecondDecoder(
        ini.ReadCheckedBool(QStringLiteral("Honeywell"), QStringLiteral("DecodorSecundar"), true));
    LoadScannerSettings(ini);

    // The identifier belongs to the device: only the user's own file holds it.
    if (ini.Plant() && ini.Plant()->ValueExists(QStringLiteral("Server"), QStringLiteral("DeviceID")))
        qCWarning(lcApp).noquote() << "the plant's settings file" << ini.PlantFileName()
                                   << "sets [Server] DeviceID: ignored, each device keeps its own";
    const QString newId = GenerateDeviceId();
    FDeviceId = ini.ReadUserString(QStringLiteral("Server"), QStringLiteral("DeviceID"), newId);
    if (FDeviceId == newId && readable) {
        // Without the file the identifier lasts for this run; the other keys still load.
        try {
            ini.User().WriteString(QStringLiteral("Server"), QStringLiteral("DeviceID"), FDeviceId);
            ini.UpdateFile();
        } catch (const std::exception &e) {
            TellSettingsNotSaved(ErrorText(e));
        }
    }

    FCodConfigPardix = ini.ReadString(QStringLiteral("Configuratie"), QStringLiteral("Cod"), QString());
    // The log's level is used when the log opens; it is checked here too, for a window without a log.
    ini.ReadChoice(QStringLiteral("Log"), QStringLiteral("Level"), TSupportLog::LevelNames(), QStringLiteral("info"),
                   QStringLiteral("info"));
    FPlantKeys = PlantGivenKeys(ini);
    NoteSettingsProblems(ini);

    QString names;
    try {
        *FListaCodConfigPardix = TextToLines(LoadStringFromFileUTF8(FRootPath + kSideCodes));
        names = LoadStringFromFileUTF8(FRootPath + kSideNames);
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "configuration lists not read:" << e.what();
        FListaCodConfigPardix->clear();
    }
    cbxDenConfigPardix->clear();
    cbxDenConfigPardix->addItems(TextToLines(names));
    if (!names.isEmpty())
        cbxDenConfigPardix->setCurrentIndex(FListaCodConfigPardix->indexOf(FCodConfigPardix));
}

void TMainForm::NoteSettingsProblems(const TSettingsLayers &settings)
{
    for (const TSettingsLayers::TProblem &p : settings.Problems()) {
        // The same key read twice (the log level at the start and again later) is told once.
        const bool known = std::any_of(FSettingsProblems.begin(), FSettingsProblems.end(), [&](const auto &q) {
            return q.Section.compare(p.Section, Qt::CaseInsensitive) == 0 &&
                   q.Key.compare(p.Key, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            FSettingsProblems.push_back(p);
    }
}

void TMainForm::ReportSettingsProblems()
{
    if (FSettingsProblems.empty())
        return;
    // As many whole lines to a box as it shows (a box is cut to kMessageMaxChars): no value unsaid.
    QStringList boxes;
    QString box;
    for (const TSettingsLayers::TProblem &p : FSettingsProblems) {
        qCWarning(lcApp).noquote() << QStringLiteral("settings: [%1] %2=\"%3\" in %4 is not a known value "
                                                     "(allowed: %5); %6 is used")
                                          .arg(p.Section, p.Key, p.Value, p.File, p.Allowed, p.Used);
        const QString line =
            FillPercentS(Trs().rsSetareNecunoscutaXXXXXX, {p.Section, p.Key, p.Value, p.File, p.Allowed, p.Used});
        if (!box.isEmpty() && box.size() + 1 + line.size() > kMessageMaxChars) {
            boxes << box;
            box.clear();
        }
        box += (box.isEmpty() ? QString() : QStringLiteral("\n")) + line;
    }
    boxes << box;
    FSettingsProblems.clear();
    for (const QString &b : boxes)
        ShowMessage(b);
}

void TMainForm::TellSettingsNotSaved(const QString &detail)
{
    qCWarning(lcApp) << "settings not saved:" << detail;
    if (FToldNotSaved)
        return;
    FToldNotSaved = true;
    ShowMessage(QString(Trs().rsSetariNesalvateX).replace(QStringLiteral("%s"), detail));
}

void TMainForm::SaveSettings()
{
    // Values equal to the plant's are left to the plant's file, so that its later changes reach
    // this user; a key the user's file already holds is kept there.
    const std::unique_ptr<TSettingsLayers> settings = OpenSettings();
    TSettingsLayers &ini = *settings;
    ini.WriteString(QStringLiteral("Server"), QStringLiteral("HostName"), edtServer->text().trimmed());
    ini.WriteString(QStringLiteral("Server"), QStringLiteral("Protocol"), ServerProtocol());
    ini.WriteString(QStringLiteral("Honeywell"), QStringLiteral("ScanerType"),
                    ScanerZebra->isChecked()   ? QStringLiteral("Zebra")
                    : ScanerZXing->isChecked() ? QStringLiteral("ZXing")
                                               : QStringLiteral("ZXingDelphi"));
    ini.WriteInteger(QStringLiteral("Server"), QStringLiteral("LogoutAuto"), edtMinLogout->value());
    ini.WriteBool(QStringLiteral("Server"), QStringLiteral("LogoutAutoBackgroud"),
                  SwitchLogoutBackgroud->isChecked());
    ini.WriteBool(QStringLiteral("Configuratie"), QStringLiteral("Semnale"), SwitchSemnale->isChecked());
    ini.UpdateFile();
    FPlantKeys = PlantGivenKeys(ini);
    ShowPlantSettings();
}

void TMainForm::WriteSideFiles()
{
    QStringList names;
    for (int i = 0; i < cbxDenConfigPardix->count(); ++i)
        names << cbxDenConfigPardix->itemText(i);
    SaveStringToFileUTF8(StringsTextNoLastBreak(*FListaCodConfigPardix), FRootPath + kSideCodes);
    SaveStringToFileUTF8(StringsTextNoLastBreak(names), FRootPath + kSideNames);
}

bool TMainForm::SoftwareScannerSelected() const
{
    return ScanerZXing->isChecked() || ScanerZXingDelphi->isChecked();
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutOverlays();
}

void TMainForm::Guard(const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &e) {
        ShowMessage(ErrorText(e));
    }
}
