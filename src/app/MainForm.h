#pragma once
// The terminal's one window: every layer, page and control (objectName = control name), the state
// of the worker's login, the road of a barcode to the server and the settings layer.
//
// The code is split by concern: MainFormLayout.cpp builds the widgets, MainFormStartup.cpp is
// creation, destruction and the settings file, MainFormLogin.cpp the login and its timers,
// MainFormDispatch.cpp the barcode intake and dispatch, MainFormSettings.cpp the settings layer,
// the lock and the language, MainFormScreens.cpp what the menu entries open.

#include <QPointer>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "storage/SettingsLayers.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class TIniFile;
class QTimer;
class QToolButton;
class QVariantAnimation;
class QButtonGroup;
class QFrame;

class ApplicationEvents;
class Dialogs;
class Feedback;
class KeyboardWedgeFilter;
class TCVTrsStringsV2;
class TDSConnection;
class TDataSnapVelkanMobileClient;
class TRectangle;
class TSwitch;
class TScannerPort;
class TServerCalls;

enum class TDSTlsFailure;

// The scanner kinds of the facade, in its order.
enum class TScannerKind : std::uint8_t { No = 0, ZXing = 1, ZebraDataWedge = 2, ZXingDelphi = 3 };

// Where the window finds its folders and peers. Everything has the value of a normal start; tests
// and the start-up options change what they need.
struct TMainFormOptions {
    QString DataDir;        // empty: the documents folder + "CVVelkan_Pardix"
    QString TranslationDir; // empty: "Translation" beside the executable
    QString CameraSource;   // a folder of images used as camera frames instead of the camera
    int ServerPort = 57001;
    int KeepAliveMs = 600000;               // keep-alive interval
    int LogoutMinuteMs = 60000;             // one minute of the inactivity logout
    Dialogs *DialogsImpl = nullptr;         // not owned; empty: the Qt dialogs of the window
    ApplicationEvents *AppEvents = nullptr; // not owned; empty: fed from the Qt application
    bool SupportLog = false;                // opens the support log in the data folder's Log folder
    // The plant's settings file: defaults for every user of the machine, overridden key by key by
    // the user's Settings.ini (empty: none).
    QString PlantSettingsFile = TSettingsLayers::DefaultPlantFile();
};

// A set of menu options 0..15.
using TMenuOptions = std::uint16_t;

class TMainForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMainForm(const TMainFormOptions &options = TMainFormOptions(), QWidget *parent = nullptr);
    ~TMainForm() override;

    static constexpr int DesignWidth = 419;
    static constexpr int DesignHeight = 899;

    // ---- state fields, in declared order --------------------------------------------------------
    QString FNewBarCode;
    QString FBarCodeLogin;
    QString FRootPath;
    std::unique_ptr<TDataSnapVelkanMobileClient> FDSVelkanMob;
    QString FDeviceId;
    std::unique_ptr<QStringList> FListaCodConfigPardix;
    QString FCodConfigPardix;
    int FTipInregProdFinit = 1;

    // ---- the pure rules, public for tests ---------------------------------------------------------
    // Raises EConvertError "<notANumber>: <piece>" for a piece that is not an integer.
    static TMenuOptions ParseOptionSet(const QString &text,
                                       const QString &notANumber = QStringLiteral("Nu este un număr"));
    static QColor MsgColorToAlphaColor(int code);
    static bool IsConnectionFailure(const QString &message);
    // Order memo height: (lines + 2) x the height of "A" in the font, rounded.
    static int OrderMemoHeight(const QString &text, const QFont &font);
    // Barcodes accepted while a call runs wait in order, at most this many.
    static constexpr int MaxWaitingBarCodes = 20;
    // The longest inactivity logout the timer can hold with a minute of `minuteMs` milliseconds.
    static int MaxLogoutMinutes(int minuteMs);
    // The text of an error for the worker: transport failures in the worker's language, every
    // other message unchanged.
    QString ErrorText(const std::exception &error) const;
    // The same reason in English, for the support log (read by support in one language): the
    // catalogue's English texts where the reason is one of its entries, else the text as it came.
    QString LogText(const std::exception &error) const;
    // The catalogue in English (from the English table; Romanian when there is none).
    const TCVTrsStringsV2 &LogTrs() const;
    // Whether an error leaves the worker logged in: a transport failure, or a message naming one.
    static bool KeepsLogin(const std::exception &error);
    // Codes waiting for the call in front of them (tests look at the queue).
    int WaitingBarCodes() const { return int(FBarCodeQueue.size()); }
    // A server call runs or codes wait: the controls that change the screen, the mode, the login or
    // the settings are disabled meanwhile.
    bool Busy() const;
    // Server calls posted whose outcome has not been applied yet.
    int CallsInFlight() const;

    // The message catalogue: the engine's, or the window's own Romanian one when no language exists.
    TCVTrsStringsV2 &Trs() const;
    // The connection, the scanner and the feedback (tests and benchmarks look at them).
    TDSConnection &Connection() const { return *sqlc1; }
    TScannerKind ScannerKind() const;
    // Whether camera frames get ZBar after zxing-cpp (the settings file may turn it off).
    bool ScannerSecondDecoder() const;
    Feedback &FeedbackSignals() const { return *FFeedback; }
    Dialogs &Dlg() const { return *FDialogs; }
    bool SettingsOpen() const;
    QWidget *ActiveTab() const;
    QString TranslationDir() const { return FTrsPath; }

    // ---- handlers (Part names) --------------------------------------------------------------------
    void ScannerCompleted(const QString &ScanFormat, const QString &ScanContent);
    void SubmitBarCodeEdit();
    void TimerUseBarcodeTimer();
    void TimerKeppAliveTimer();
    void TimerLogoutTimer();
    void sbtnStartSoftwareScannerClick();
    void sbtnUseKeyboardABCClick();
    void sbtnUseKeyboard123Click();
    void sbtnBackClick();
    void sbtnIesireClick();
    void sbtnSettingsClick();
    void FloatAnimationShowSettingsFinish();
    void btnSetariAdminClick();
    void cbxLimbaChange();
    void cbxDenConfigPardixChange();
    void ScanerClick();
    void AppEventBecameActive();
    void AppEventEnteredBackground();
    void AppEventWillTerminate();

    void sbtnInregistrareClick();
    void sbtnInregistrareCadruClick();
    void sbtnInregistrareProfilClick();
    void sbtnCrearePachetClick();
    void sbtnContinutPachetClick();
    void sbtnLivrareNumarClick();
    void sbtnLivrareGrupaClick();
    void sbtnLocatiiComClick();
    void sbtnLocatiiTocCcvClick();
    void sbtnGestiuneResturiClick();
    void btnInregProdFinit_LocatieClick();
    void lbCoduriItemClick();

    void LoadSettings();
    void LoadScannerSettings(TSettingsLayers &ini);
    void SaveSettings();
    bool SoftwareScannerSelected() const;
    // cause: why, for the support log (the worker's button, inactivity, leaving the application, ...).
    // Codes still waiting are dropped and named in a message.
    void Logout(const char *cause = "after an error");
    void RestartLoginTimers();
    void StartSoftwareScan();
    void StopSoftwareScan();
    // Shows a message box; the keep-alive and logout timers that fire meanwhile act after it.
    void ShowMessage(const QString &text);
    // A settings file that cannot be written: the worker is told once per window.
    void TellSettingsNotSaved(const QString &detail);
    // The camera did not start or stopped on an error: back to the idle state.
    void SoftwareScanFailed();

    // ---- controls, named by their control names ----------------------------------------------------
    // Settings layer
    TRectangle *Rectangle3 = nullptr;
    TRectangle *rCorvida = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *btnSetariAdmin = nullptr;
    TRectangle *rConfig = nullptr;
    QLabel *lblLanguage = nullptr;
    QComboBox *cbxLimba = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *cbxDenConfigPardix = nullptr;
    TRectangle *rAdminSettings = nullptr;
    QLabel *lblServer = nullptr;
    QLineEdit *edtServer = nullptr;
    QLabel *lblHttps = nullptr;
    TSwitch *SwitchHttps = nullptr; // [Server] Protocol: https when on
    QLabel *Label4 = nullptr;
    QToolButton *ScanerZXingDelphi = nullptr;
    QToolButton *ScanerZXing = nullptr;
    QLabel *lblZebra = nullptr;
    QToolButton *ScanerZebra = nullptr;
    QButtonGroup *Scaner = nullptr;
    QLabel *lblLogoutAutomat = nullptr;
    QSpinBox *edtMinLogout = nullptr;
    QLabel *lblMinLogout = nullptr;
    QLabel *lblLogoutBackgroud = nullptr;
    TSwitch *SwitchLogoutBackgroud = nullptr;
    QLabel *lblSemnale = nullptr;
    TSwitch *SwitchSemnale = nullptr;
    QLabel *lblSetariFabrica = nullptr; // the values the plant's settings file gives

    // Main panel
    QWidget *MainPanel = nullptr;
    QFrame *pnlBarCode = nullptr;
    QLineEdit *edtBarCode = nullptr;
    QPushButton *btnCodBareOK = nullptr;
    QPushButton *sbtnStartSoftwareScanner = nullptr;
    QStackedWidget *TabControl1 = nullptr;
    TRectangle *rectComunicatie = nullptr;
    QLabel *lblComunicatie = nullptr;
    QLabel *lblComunicatieSecunde = nullptr; // seconds the terminal has waited for the server
    TRectangle *rectCoduriNetrimise = nullptr; // codes that were not sent, until tapped
    QLabel *lblCoduriNetrimise = nullptr;
    QLabel *imgCamera = nullptr;

    // TabLogin
    QWidget *TabLogin = nullptr;
    QFrame *ToolBarLogin = nullptr;
    QToolButton *sbtnSettings = nullptr;
    QLabel *lblAutentificare = nullptr;
    QLabel *lblSimbolLogin = nullptr;

    // TabMenu
    QWidget *TabMenu = nullptr;
    QFrame *ToolBarMenu = nullptr;
    QToolButton *sbtnIesire = nullptr;
    QScrollArea *VertScrollBoxMenu = nullptr;
    QPushButton *sbtnInregistrare = nullptr;
    QPushButton *sbtnInregistrareCadru = nullptr;
    QPushButton *sbtnInregistrareProfil = nullptr;
    QPushButton *sbtnCrearePachet = nullptr;
    QPushButton *sbtnContinutPachet = nullptr;
    QPushButton *sbtnLivrareNumar = nullptr;
    QPushButton *sbtnLivrareGrupa = nullptr;
    QPushButton *sbtnLocatiiCom = nullptr;
    QPushButton *sbtnLocatiiTocCcv = nullptr;
    QPushButton *sbtnGestiuneResturi = nullptr;
    QListWidget *lbCoduri = nullptr;

    // TabInregProdFinit
    QWidget *TabInregProdFinit = nullptr;
    QPushButton *btnInregProdFinit_Locatie = nullptr;
    TRectangle *RectangleInreg = nullptr;
    QLabel *lblSimbolInreg = nullptr;
    QPlainTextEdit *MemoInregProdFinit = nullptr;

    // TabLivrare
    QWidget *TabLivrare = nullptr;
    TRectangle *rectLivrare = nullptr;
    QLabel *lblLivrare = nullptr;
    QLabel *lblNrLivrare = nullptr;
    TRectangle *rectLivrareMsg = nullptr;
    QLabel *lblLivrareMsg = nullptr;
    QLabel *lblSimbolLivrare = nullptr;
    QPlainTextEdit *MemoLivrare = nullptr;
    QFrame *ToolBarLivrare = nullptr;

    // TabPachetMob
    QWidget *TabPachetMob = nullptr;
    TRectangle *Rectangle2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *lblArtIntrodInPachet = nullptr;
    TRectangle *rectPachetMobMsg = nullptr;
    QLabel *lblPachetMobMsg = nullptr;
    QLabel *lblSimbolPachetMob = nullptr;
    QPlainTextEdit *MemoOrderPachetMob = nullptr;
    QPlainTextEdit *MemoPachetMob = nullptr;

    // TabContinutPachet
    QWidget *TabContinutPachet = nullptr;
    TRectangle *Rectangle5 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *lblArtInContinutPachet = nullptr;
    TRectangle *rectContinutPachetMsg = nullptr;
    QLabel *lblContinutPachetMsg = nullptr;
    QLabel *lblSimbolContinutPachet = nullptr;
    QPlainTextEdit *MemoOrderContinutPachet = nullptr;
    QPlainTextEdit *MemoContinutPachet = nullptr;

    // TabLocatiiComanda
    QWidget *TabLocatiiComanda = nullptr;
    TRectangle *RectangleLocatiiCom = nullptr;
    QLabel *lblCodLocatiiCom = nullptr;
    QPlainTextEdit *MemoLocatiiCom = nullptr;

    // TabGestRest
    QWidget *TabGestRest = nullptr;
    TRectangle *RectangleGestRest = nullptr;
    QLabel *lblSimbolGestRest = nullptr;
    QPlainTextEdit *MemoGestRest = nullptr;

    // TabLocatiiTocCcv
    QWidget *TabLocatiiTocCcv = nullptr;
    TRectangle *RectangleLocatiiTocCcv = nullptr;
    QLabel *lblLocatiiTocCcvMsg = nullptr;
    QLabel *lblSimbolLocatiiTocCcv = nullptr;
    QPlainTextEdit *memoLocatiiTocCcvLista = nullptr;

    // Timers and the slide
    QTimer *TimerUseBarcode = nullptr;
    QTimer *TimerKeppAlive = nullptr;
    QTimer *TimerLogout = nullptr;
    QVariantAnimation *FloatAnimationShowSettings = nullptr;

signals:
    // After each dispatch, with the answer shown or the error handled (tests and benchmarks wait on it).
    void dispatchFinished();
    // No server call runs and no code waits any more.
    void idle();
    void loggedOut();
    void settingsSlideFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Layout
    void BuildLayout();
    QWidget *BuildSettingsLayer();
    QWidget *BuildScreen(const QString &name, QFrame **toolbar, const QString &toolbarName);
    void LayoutOverlays();
    void PlaceCodeList();

    // Start-up and settings file
    void FormCreate();
    void FormDestroy();
    QString SettingsFileName() const;
    // The user's and the plant's settings, read now. Raises when the user's file cannot be read.
    std::unique_ptr<TSettingsLayers> OpenSettings() const;
    // One key into the user's file (kept owner-only).
    void WriteUserSetting(const QString &section, const QString &key, const QString &value);
    // Values of fixed-set keys that were refused: logged, and said to the worker in one message.
    void NoteSettingsProblems(const TSettingsLayers &settings);
    void ReportSettingsProblems();
    // The settings screen's note of the values the plant's file gives.
    void ShowPlantSettings();
    void WriteSideFiles();

    // Login; `done` runs when the login's outcome has been shown.
    void Login(std::function<void()> done);
    // Opens the connection and logs the badge in on the call thread; `then` gets whether it was accepted
    // (not called when a logout came first), `after` runs in every case.
    void ConnectAndLogin(std::function<void(bool)> then, std::function<void()> after);
    void ApplyMenuOptions(const QString &optionText);

    // Server calls: `work` runs on the call thread and uses only the proxy and the connection; `apply`
    // runs on the window's thread with the outcome, unless the login or the screen's mode changed
    // meanwhile (a logout forced by a timer), when the outcome is only logged.
    // `after` runs on the window's thread in both cases.
    void PostCall(std::function<void()> work, std::function<void(std::exception_ptr)> apply,
                  std::function<void()> after = nullptr);
    // Shows the waiting band while a call runs and disables the controls that would change the screen,
    // the mode, the login or the settings while a call runs or codes wait.
    void UpdateBusy();
    void TickCommunication();
    // The mode of the screen changed (screen, registration kind, location wait, delivery, package,
    // login): codes scanned before are no longer sent.
    void NewScanMode();
    // Codes that were not sent, named on the notice strip with the error tone.
    void NoteUnsent(const QStringList &codes, const QString &why);
    QStringList TakeWaitingCodes();

    // Dispatch
    void DispatchOnActiveTab(const QString &barcode);
    void DispatchFailed(QWidget *tab, const QString &barcode, const std::exception &e);
    void ShowAnswer(TRectangle *strip, QLabel *symbol, int colorCode);
    void ResetStrip(TRectangle *strip, QLabel *symbol);
    void SignalOutcome(bool error, QLabel *symbol);
    QLabel *SymbolOf(QWidget *tab) const;
    void SetOrderMemo(QPlainTextEdit *memo, const QString &orderItems);
    void UseKeyboardKind(bool numeric);
    void PrefillRemnantPrefix();
    void ClearRemnantPrefix();

    // Screens
    void OpenInregProdFinit(int mode);
    void ShowDeliveryFinalised(bool finalised);
    void AskDelivery(bool byGroup);
    // restartTimers: the lookup was typed (the code list's lookups do not restart the login timers).
    void ShowOrderLocations(const QString &code, bool restartTimers);
    QString OrderCodeKindCaption(int kind);
    bool HaveProxy();
    void ShowCallError(std::exception_ptr error);
    // Runs a handler's body and shows an error's message (the general error display).
    void Guard(const std::function<void()> &body);

    // Support log and secure connection (MainFormSupport.cpp)
    void OpenSupportLog();
    void LogSettingsRead();
    QString ServerProtocol() const; // "https" or "http", after the switch
    // [Server] CAFile of Settings.ini, a relative path taken from the data folder; empty: the system's store.
    QString ServerCAFile() const;
    // The worker's message for a certificate or TLS failure, in the window's language.
    QString TlsFailureMessage(TDSTlsFailure failure, const QString &host, const QString &detail) const;
    QString TlsFailureMessage(const TCVTrsStringsV2 &t, TDSTlsFailure failure, const QString &host,
                              const QString &detail) const;
    QString ErrorTextIn(const TCVTrsStringsV2 &t, const std::exception &error) const;

    // Settings layer
    void ToggleSettingsPanel();
    void Unlock();
    void Lock();
    void AskNewPassword();
    void SetScannerKind(TScannerKind kind);
    void RetranslateRuntimeTexts();

    // The translation engine and the scanner facade are reached only through these.
    void CreateEngine(const QString &asciiName);
    void FreeEngine();
    bool EngineExists() const;
    void EngineSetLanguage(const QString &asciiName);
    QString EngineLangASCIIName() const;
    void TranslateWindow();
    QStringList TrsLanguages(const QString &folder) const;

    TMainFormOptions FOptions;
    QString FTrsPath;
    std::unique_ptr<TDSConnection> sqlc1;
    std::unique_ptr<TScannerPort> FScanner;
    std::unique_ptr<TCVTrsStringsV2> FOwnStrings;
    mutable std::unique_ptr<TCVTrsStringsV2> FLogStrings; // English, made at the first log line that needs it
    std::unique_ptr<Dialogs> FOwnDialogs;
    Dialogs *FDialogs = nullptr;
    std::unique_ptr<ApplicationEvents> FOwnAppEvents;
    Feedback *FFeedback = nullptr;
    KeyboardWedgeFilter *FWedge = nullptr;
    bool FMainPanelFills = true;
    bool FLocationWaiting = false;
    bool FKeyboardNumeric = false;
    bool FInDispatch = false; // a barcode's call runs or its outcome is being shown
    bool FDestroyed = false;
    // A code accepted by the window, bound to where it was scanned: the screen and the mode's epoch.
    struct TWaitingCode {
        QString Code;
        QWidget *Tab = nullptr;
        quint64 Epoch = 0;
    };
    std::deque<TWaitingCode> FBarCodeQueue; // accepted barcodes after the one being dispatched
    quint64 FScanEpoch = 0;                 // see NewScanMode
    bool FConnected = false;                // the window's view of the connection (open after a login's Open)
    std::unique_ptr<TServerCalls> FCalls;
    QTimer *FCommTicker = nullptr;
    QElapsedTimer FCommClock;
    QString FCommText; // the band's caption without the seconds
    int FMessageDepth = 0;             // message boxes open now
    bool FKeepAliveDue = false;        // a timer fired while a box was open
    bool FLogoutDue = false;
    bool FToldNotSaved = false;
    bool FToldNotRead = false;
    std::vector<TSettingsLayers::TProblem> FSettingsProblems; // not yet reported
    QStringList FPlantKeys;                                   // "Section/Key" the plant's file gives
    void ActOnDueTimers();
    void LogoutMinutesEntered();
};
