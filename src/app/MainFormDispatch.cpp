// Barcode intake and dispatch: the waiting codes bound to where they were scanned, the 10 ms timer,
// the remote call of the screen in front (on the call thread) and its answer, colours and signals,
// connection words, the software-scan and keyboard-kind buttons.

#include "app/MainForm.h"
#include "app/MainFormScanner.h"
#include "app/ServerCalls.h"
#include "app/platform/AppLog.h"
#include "app/platform/Dialogs.h"
#include "app/platform/Feedback.h"
#include "app/widgets/BoundedText.h"
#include "app/widgets/TRectangle.h"
#include "app/widgets/TSwitch.h"
#include "server/DSConnection.h"
#include "server/DSErrors.h"
#include "server/DSVelkanClientMob.h"
#include "storage/Exceptions.h"
#include "translation/CVTrsStringsV2.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

QColor TMainForm::MsgColorToAlphaColor(int code)
{
    switch (code) {
    case 0:
        return QColor(0x00, 0x80, 0x00);
    case 1:
        return QColor(0x00, 0xFF, 0xFF);
    case 3:
        return QColor(0xFF, 0xFF, 0xFF);
    default:
        return QColor(0xFF, 0x00, 0x00);
    }
}

bool TMainForm::IsConnectionFailure(const QString &message)
{
    for (const char *word : {"Timeout", "connection failed", "failed to connect"})
        if (message.contains(QLatin1String(word), Qt::CaseSensitive))
            return true;
    return false;
}

namespace
{
// Lines of an order memo, which grows with its text above the items' memo.
constexpr int kOrderMemoMaxLines = 20;

// The catalogue's wording of a failure of the way to the server (the same "%s" as the source text).
QString ServerErrorPattern(const TCVTrsStringsV2 &t, TDSErrorKind kind)
{
    switch (kind) {
    case TDSErrorKind::Other:
        break;
    case TDSErrorKind::Timeout:
        return t.rsServerTimeoutXY;
    case TDSErrorKind::Refused:
        return t.rsServerConexiuneRefuzataX;
    case TDSErrorKind::NotResolved:
        return t.rsServerNumeNegasitX;
    case TDSErrorKind::ClosedEarly:
        return t.rsServerConexiuneInchisaX;
    case TDSErrorKind::TlsRejected:
        return t.rsServerConexiuneSecurizataRefuzataXY;
    case TDSErrorKind::ReplyTooLarge:
        return t.rsServerRaspunsPreaMareX;
    case TDSErrorKind::ReplyUnreadable:
        return t.rsServerRaspunsIlizibilXY;
    case TDSErrorKind::Http401:
        return t.rsServerHttp401;
    case TDSErrorKind::Http403:
        return t.rsServerHttp403;
    case TDSErrorKind::Http500:
        return t.rsServerHttp500;
    case TDSErrorKind::HttpStatus:
        return t.rsServerHttpStareX;
    case TDSErrorKind::HtmlPage:
        return t.rsServerPaginaHtml;
    case TDSErrorKind::EmptyReply:
        return t.rsServerRaspunsGol;
    case TDSErrorKind::NotJson:
        return t.rsServerRaspunsNuEsteJsonXY;
    case TDSErrorKind::NoResult:
        return t.rsServerFaraListaRezultate;
    case TDSErrorKind::SessionEnded:
        return t.rsServerSesiuneIncheiataX;
    case TDSErrorKind::MaybeDone:
        return t.rsServerPoateFacutX;
    case TDSErrorKind::AnswerShape:
        return t.rsServerRaspunsFormaGresita;
    case TDSErrorKind::UnknownColour:
        return t.rsServerCuloareNecunoscutaX;
    case TDSErrorKind::NeedsHttps:
        return t.rsServerCereHttpsX;
    }
    return DSErrorSourceText(kind);
}

QString SourceMessage(const std::exception &error)
{
    if (const auto *e = dynamic_cast<const Exception *>(&error))
        return e->message();
    return QString::fromUtf8(error.what());
}
} // namespace

QString TMainForm::ErrorText(const std::exception &error) const
{
    return ErrorTextIn(Trs(), error);
}

QString TMainForm::ErrorTextIn(const TCVTrsStringsV2 &t, const std::exception &error) const
{
    // A refused certificate is worded by its reason.
    if (const auto *tls = dynamic_cast<const EDataSnapTlsError *>(&error))
        return TlsFailureMessage(t, tls->failure(), tls->Args().value(0), tls->detail());
    const auto *ds = dynamic_cast<const EDataSnapError *>(&error);
    if (ds && ds->Kind() != TDSErrorKind::Other)
        return FillPercentS(ServerErrorPattern(t, ds->Kind()), ds->Args());
    return SourceMessage(error);
}

QString TMainForm::LogText(const std::exception &error) const
{
    const TCVTrsStringsV2 &english = LogTrs();
    QString text = ErrorTextIn(english, error);
    if (const auto *tls = dynamic_cast<const EDataSnapTlsError *>(&error))
        return text + QStringLiteral(" [") + tls->detail() + QLatin1Char(']');
    const auto *ds = dynamic_cast<const EDataSnapError *>(&error);
    if (ds && ds->Kind() != TDSErrorKind::Other)
        return text;
    // The terminal's own messages are raised in the worker's words (or the Romanian source): the
    // catalogue entry they are gives its English text. Server messages stay as the server wrote them.
    const TCVTrsStringsV2 &worker = Trs();
    for (const TCVTrsStringsV2::TEntry &entry : TCVTrsStringsV2::Entries()) {
        if (text == worker.*entry.Member || text == entry.Default)
            return english.*entry.Member;
    }
    return text;
}

bool TMainForm::KeepsLogin(const std::exception &error)
{
    // Decided on the kind and the untranslated text, so it is the same in every language.
    const auto *ds = dynamic_cast<const EDataSnapError *>(&error);
    return (ds && IsConnectionFailureKind(ds->Kind())) || IsConnectionFailure(SourceMessage(error));
}

int TMainForm::OrderMemoHeight(const QString &text, const QFont &font)
{
    // An empty text has no line (two line heights); otherwise one line per line break more.
    const int lines = text.isEmpty() ? 0 : int(text.count(QLatin1Char('\n')) + 1);
    return int(std::lround((lines + 2) * QFontMetricsF(font).height()));
}

QWidget *TMainForm::ActiveTab() const
{
    return TabControl1->currentWidget();
}

bool TMainForm::SettingsOpen() const
{
    return MainPanel->x() > 0;
}

void TMainForm::ScannerCompleted(const QString &ScanFormat, const QString &ScanContent)
{
    Q_UNUSED(ScanFormat);
    if (FScanner->Kind() == TScannerKind::ZXingDelphi)
        StopSoftwareScan();
    if (ActiveTab() == TabMenu || SettingsOpen())
        return;
    // Blanks around a code are never part of it (a scanner's suffix, a slip of the thumb); an empty
    // or blank code is no code at all.
    const QString code = ScanContent.trimmed();
    if (code.isEmpty())
        return;
    // Codes that arrive while a call runs (or a message box is open) wait in order, bound to the
    // screen and mode they were scanned under; past the bound the code is named on the notice strip
    // with the error tone, and scanning goes on.
    if (int(FBarCodeQueue.size()) >= MaxWaitingBarCodes) {
        NoteUnsent({code}, QString(Trs().rsNepreluatePreaMulteInAsteptareX)
                               .replace(QStringLiteral("%s"), QString::number(MaxWaitingBarCodes)));
        return;
    }
    FBarCodeQueue.push_back({code, ActiveTab(), FScanEpoch});
    UpdateBusy();
    if (!FInDispatch)
        TimerUseBarcode->start();
}

void TMainForm::SubmitBarCodeEdit()
{
    QString text = edtBarCode->text();
    // On the remnants screen the prefilled "R" alone is the field's resting state, not a code.
    if (ActiveTab() == TabGestRest && text.trimmed() == QStringLiteral("R"))
        text.clear();
    ScannerCompleted(QString(), text);
    edtBarCode->clear();
    PrefillRemnantPrefix();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtBarCode && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            SubmitBarCodeEdit();
            return true;
        }
    }
    if (watched == rectCoduriNetrimise && event->type() == QEvent::MouseButtonRelease) {
        // Read: a tap puts the notice away.
        rectCoduriNetrimise->hide();
        lblCoduriNetrimise->clear();
        return true;
    }
    if (watched == MainPanel && event->type() == QEvent::Resize)
        LayoutOverlays();
    if (watched == VertScrollBoxMenu && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        PlaceCodeList();
    return QWidget::eventFilter(watched, event);
}

bool TMainForm::Busy() const
{
    return FInDispatch || CallsInFlight() > 0 || !FBarCodeQueue.empty();
}

int TMainForm::CallsInFlight() const
{
    return FCalls ? FCalls->InFlight() : 0;
}

void TMainForm::NewScanMode()
{
    ++FScanEpoch;
}

QStringList TMainForm::TakeWaitingCodes()
{
    QStringList codes;
    for (const TWaitingCode &w : FBarCodeQueue)
        codes << w.Code;
    FBarCodeQueue.clear();
    TimerUseBarcode->stop();
    return codes;
}

void TMainForm::NoteUnsent(const QStringList &codes, const QString &why)
{
    if (codes.isEmpty())
        return;
    FFeedback->signal(Feedback::Kind::Error);
    // Several notes in a row (a burst past the bound) add up until the worker taps the strip; codes
    // refused for the same reason join one line.
    const QString head = why + QStringLiteral(": ");
    QString text = lblCoduriNetrimise->text();
    const qsizetype lastLine = text.lastIndexOf(QLatin1Char('\n')) + 1;
    if (!text.isEmpty() && QStringView(text).mid(lastLine).startsWith(head))
        text += QStringLiteral(", ") + codes.join(QStringLiteral(", "));
    else
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + head + codes.join(QStringLiteral(", "));
    lblCoduriNetrimise->setText(BoundedLabelText(text));
    qCWarning(lcApp).noquote() << "codes not sent:" << codes.size();
    rectCoduriNetrimise->show();
    rectCoduriNetrimise->raise();
    LayoutOverlays();
}

void TMainForm::PostCall(std::function<void()> work, std::function<void(std::exception_ptr)> apply,
                         std::function<void()> after)
{
    const quint64 epoch = FScanEpoch;
    FCalls->Post(std::move(work), [this, epoch, apply = std::move(apply),
                                   after = std::move(after)](std::exception_ptr error) {
        // A logout (or another change of mode) since the call was posted: its outcome belongs to a
        // screen that is gone.
        if (epoch != FScanEpoch) {
            qCInfo(lcApp) << "a server call's outcome arrived after its screen changed; not shown";
        } else if (apply) {
            apply(error);
        }
        if (after)
            after();
        UpdateBusy();
        ActOnDueTimers();
    });
    UpdateBusy();
}

void TMainForm::UpdateBusy()
{
    if (FDestroyed)
        return;
    const bool calling = CallsInFlight() > 0;
    if (calling && rectComunicatie->isHidden()) {
        FCommClock.start();
        lblComunicatieSecunde->clear();
        rectComunicatie->show();
        rectComunicatie->raise();
        FCommTicker->start();
    } else if (!calling && !rectComunicatie->isHidden()) {
        FCommTicker->stop();
        rectComunicatie->hide();
    }
    // What would take the worker elsewhere waits until the last code is done: no code is ever sent
    // under another screen, mode or login than the one it was scanned under.
    const bool enabled = !Busy();
    QWidget *const controls[] = {
        sbtnSettings,          sbtnIesire,         btnInregProdFinit_Locatie, lbCoduri,
        sbtnInregistrare,      sbtnInregistrareCadru, sbtnInregistrareProfil, sbtnCrearePachet,
        sbtnContinutPachet,    sbtnLivrareNumar,   sbtnLivrareGrupa,          sbtnLocatiiCom,
        sbtnLocatiiTocCcv,     sbtnGestiuneResturi};
    for (QWidget *control : controls)
        control->setEnabled(enabled);
    for (QToolButton *back : findChildren<QToolButton *>(QRegularExpression(QStringLiteral("^sbtnBack"))))
        back->setEnabled(enabled);
    if (!Busy())
        emit idle();
}

void TMainForm::TickCommunication()
{
    const qint64 seconds = FCommClock.elapsed() / 1000;
    lblComunicatieSecunde->setText(
        seconds < 1 ? QString()
                    : QString(Trs().rsAsteptareServerX).replace(QStringLiteral("%s"), QString::number(seconds)));
}

void TMainForm::TimerUseBarcodeTimer()
{
    TimerUseBarcode->stop();
    // One call at a time; a message box runs its own event loop, and a barcode accepted meanwhile
    // waits for the box to end instead of starting a call inside it. Both restart the timer.
    if (FInDispatch || CallsInFlight() > 0 || FMessageDepth > 0)
        return;
    // Codes scanned under another screen or mode than the one in front now are never sent there.
    QStringList stale;
    while (!FBarCodeQueue.empty() &&
           (FBarCodeQueue.front().Tab != ActiveTab() || FBarCodeQueue.front().Epoch != FScanEpoch)) {
        stale << FBarCodeQueue.front().Code;
        FBarCodeQueue.pop_front();
    }
    NoteUnsent(stale, Trs().rsNetrimiseModSchimbat);
    if (FBarCodeQueue.empty()) {
        UpdateBusy();
        return;
    }
    FInDispatch = true;
    FNewBarCode = FBarCodeQueue.front().Code;
    FBarCodeQueue.pop_front();
    DispatchOnActiveTab(FNewBarCode);
}

void TMainForm::DispatchFailed(QWidget *tab, const QString &barcode, const std::exception &e)
{
    // The strip keeps its colour and text, but its symbol tells that this code failed.
    if (QLabel *symbol = SymbolOf(tab))
        SignalOutcome(true, symbol);
    // The codes behind a failed one are not sent: the worker checks the failed code first (it may
    // have been done), and after a connection failure every one of them would fail the same way.
    const QStringList dropped = TakeWaitingCodes();
    QString text = ErrorText(e);
    if (tab != TabLogin)
        text = FillPercentS(Trs().rsCodNeprelucratXY, {barcode, text});
    if (!dropped.isEmpty())
        text += QStringLiteral("\n\n") + QString(Trs().rsCoduriNetrimiseX)
                                           .replace(QStringLiteral("%s"), dropped.join(QStringLiteral(", ")));
    qCWarning(lcApp).noquote() << "code not processed:" << LogText(e);
    ShowMessage(text);
    if (tab != TabLogin && !KeepsLogin(e))
        Logout();
}

// The outcome of a barcode's call: shown on the screen it was sent from, then the next code waits
// its turn.
namespace
{
struct TAnswer {
    QString msg, items, order, frames;
    int color = 2, count = 0;
    bool finalised = false;
    QDateTime logTime;
};
} // namespace

QLabel *TMainForm::SymbolOf(QWidget *tab) const
{
    if (tab == TabLogin)
        return lblSimbolLogin;
    if (tab == TabInregProdFinit)
        return lblSimbolInreg;
    if (tab == TabPachetMob)
        return lblSimbolPachetMob;
    if (tab == TabContinutPachet)
        return lblSimbolContinutPachet;
    if (tab == TabLivrare)
        return lblSimbolLivrare;
    if (tab == TabGestRest)
        return lblSimbolGestRest;
    if (tab == TabLocatiiTocCcv)
        return lblSimbolLocatiiTocCcv;
    return nullptr;
}

void TMainForm::DispatchOnActiveTab(const QString &barcode)
{
    QWidget *const tab = ActiveTab();
    const auto finish = [this] {
        FInDispatch = false;
        UpdateBusy();
        if (!FBarCodeQueue.empty())
            TimerUseBarcode->start();
        emit dispatchFinished();
    };
    if (tab == TabLogin) {
        Login(finish);
        return;
    }
    if (tab == TabLocatiiComanda || tab == TabMenu || !SymbolOf(tab)) {
        finish();
        return;
    }
    if (!FDSVelkanMob) {
        DispatchFailed(tab, barcode, Exception(Trs().rsEroareDeComunicatieServer));
        finish();
        return;
    }

    // What the call needs is taken now, on the window's thread: the call thread reads no widget.
    const bool locationWaiting = FLocationWaiting;
    const int kind = FTipInregProdFinit;
    auto a = std::make_shared<TAnswer>();
    auto work = [this, tab, barcode, a, locationWaiting, kind] {
        TDataSnapVelkanMobileClient &proxy = *FDSVelkanMob;
        if (tab == TabInregProdFinit) {
            if (locationWaiting)
                proxy.InregProdFinit_SeteazaLocatiePrestabilita(barcode, a->msg, a->color, a->logTime);
            else if (kind == 1)
                proxy.InregProdFinit_PrelucreazaCodBare(barcode, a->msg, a->color, a->logTime);
            else if (kind == 2)
                proxy.InregProdFinit_PrelucreazaCodBareRame(barcode, a->msg, a->color, a->logTime);
            else if (kind == 3)
                proxy.InregProdFinit_PrelucreazaCodBareProfileUnice(barcode, a->msg, a->color, a->logTime);
            else
                throw Exception(QStringLiteral("FTipInregProdFinit nedefinit"));
        } else if (tab == TabPachetMob) {
            proxy.PachetMobile_PrelucreazaCodBare2(barcode, a->count, a->order, a->items, a->msg, a->color,
                                                   a->logTime);
        } else if (tab == TabContinutPachet) {
            proxy.ContinutPachet_PrelucreazaCodBare2(barcode, a->count, a->order, a->items, a->msg, a->color,
                                                     a->logTime);
        } else if (tab == TabLivrare) {
            proxy.Livrare_PrelucreazaCodBare(barcode, a->items, a->msg, a->color, a->finalised, a->logTime);
        } else if (tab == TabGestRest) {
            proxy.GestRest_PrelucreazaCodBare(barcode, a->msg, a->color, a->logTime);
        } else if (tab == TabLocatiiTocCcv) {
            proxy.LocatiiTocCcv_PrelucreazaCodBare(barcode, a->frames, a->msg, a->color);
        }
        // An answer of the wrong shape is no answer: never a green strip for values that are missing
        // or a colour no screen knows.
        if (sqlc1->DBXConnection()->LastNullValues() > 0)
            throw EDataSnapError(TDSErrorKind::AnswerShape, {QStringLiteral("the answer holds NULL values")});
        if (a->color < 0 || a->color > 3)
            throw EDataSnapError(TDSErrorKind::UnknownColour, {QString::number(a->color)});
    };
    auto apply = [this, tab, barcode, a](std::exception_ptr error) {
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                DispatchFailed(tab, barcode, e);
            }
            return;
        }
        const QString &msg = a->msg;
        const int color = a->color;
        if (tab == TabInregProdFinit) {
            SignalOutcome(color == 2, lblSimbolInreg);
            if (FLocationWaiting && color != 2) {
                FLocationWaiting = false;
                NewScanMode();
                btnInregProdFinit_Locatie->setText(Trs().rsLocatiePrestabilita + QStringLiteral(": ") + barcode);
            }
            MemoInregProdFinit->setPlainText(BoundedMemoText(msg));
            RectangleInreg->setFillColor(MsgColorToAlphaColor(color));
        } else if (tab == TabPachetMob || tab == TabContinutPachet) {
            const bool create = tab == TabPachetMob;
            SignalOutcome(color == 2, create ? lblSimbolPachetMob : lblSimbolContinutPachet);
            (create ? lblPachetMobMsg : lblContinutPachetMsg)->setText(BoundedLabelText(msg));
            (create ? lblArtIntrodInPachet : lblArtInContinutPachet)->setText(QString::number(a->count));
            (create ? rectPachetMobMsg : rectContinutPachetMsg)->setFillColor(MsgColorToAlphaColor(color));
            SetOrderMemo(create ? MemoOrderPachetMob : MemoOrderContinutPachet, a->order);
            (create ? MemoPachetMob : MemoContinutPachet)->setPlainText(BoundedMemoText(a->items));
        } else if (tab == TabLivrare) {
            SignalOutcome(color == 2, lblSimbolLivrare);
            if (a->finalised) {
                ShowDeliveryFinalised(true);
            } else {
                lblLivrareMsg->setText(BoundedLabelText(msg));
                rectLivrareMsg->setFillColor(MsgColorToAlphaColor(color));
            }
            MemoLivrare->setPlainText(BoundedMemoText(a->items));
        } else if (tab == TabGestRest) {
            SignalOutcome(color == 2, lblSimbolGestRest);
            MemoGestRest->setPlainText(BoundedMemoText(msg));
            RectangleGestRest->setFillColor(MsgColorToAlphaColor(color));
        } else if (tab == TabLocatiiTocCcv) {
            SignalOutcome(color == 2, lblSimbolLocatiiTocCcv);
            memoLocatiiTocCcvLista->setPlainText(BoundedMemoText(a->frames));
            lblLocatiiTocCcvMsg->setText(BoundedLabelText(msg));
            RectangleLocatiiTocCcv->setFillColor(MsgColorToAlphaColor(color));
        }
        RestartLoginTimers();
    };
    PostCall(std::move(work), std::move(apply), finish);
}

void TMainForm::SignalOutcome(bool error, QLabel *symbol)
{
    const Feedback::Kind kind = error ? Feedback::Kind::Error : Feedback::Kind::Success;
    if (symbol) {
        symbol->setText(Feedback::symbol(kind));
        symbol->setStyleSheet(QStringLiteral("color:black;"));
    }
    FFeedback->signal(kind);
}

void TMainForm::ResetStrip(TRectangle *strip, QLabel *symbol)
{
    strip->setFillColor(QColor(0xFF, 0xFF, 0xFF));
    if (symbol)
        symbol->clear();
}

void TMainForm::SetOrderMemo(QPlainTextEdit *memo, const QString &orderItems)
{
    // Without the surrounding blanks and line breaks; the memo grows with its line count.
    QString text = orderItems;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The memo grows with its lines: a longer order than the screen holds is cut.
    text = BoundedMemoText(text.trimmed(), kOrderMemoMaxLines);
    memo->document()->setDocumentMargin(0);
    memo->setPlainText(text);
    memo->setFixedHeight(OrderMemoHeight(text, memo->font()));
}

void TMainForm::sbtnStartSoftwareScannerClick()
{
    SwitchLogoutBackgroud->setChecked(false);
    if (sbtnStartSoftwareScanner->text() == Trs().rsScaneaza)
        StartSoftwareScan();
    else
        StopSoftwareScan();
}

void TMainForm::StartSoftwareScan()
{
    if (ActiveTab() == TabMenu || SettingsOpen())
        return;
    if (FScanner->Kind() == TScannerKind::ZXingDelphi) {
        imgCamera->show();
        imgCamera->raise();
        sbtnStartSoftwareScanner->setText(Trs().rsStop);
    }
    FScanner->DoTriggerScan();
}

void TMainForm::StopSoftwareScan()
{
    if (ActiveTab() == TabMenu || SettingsOpen())
        return;
    if (FScanner->Kind() == TScannerKind::ZXingDelphi) {
        imgCamera->hide();
        sbtnStartSoftwareScanner->setText(Trs().rsScaneaza);
    }
    FScanner->DoStopScan();
}

void TMainForm::UseKeyboardKind(bool numeric)
{
    if (!pnlBarCode->isHidden() && FKeyboardNumeric != numeric)
        pnlBarCode->hide();
    pnlBarCode->setVisible(pnlBarCode->isHidden());
    FKeyboardNumeric = numeric;
    edtBarCode->setInputMethodHints(numeric ? Qt::ImhDigitsOnly : Qt::ImhNoPredictiveText);
    if (!pnlBarCode->isHidden()) {
        edtBarCode->setFocus();
        PrefillRemnantPrefix();
    }
}

void TMainForm::sbtnUseKeyboard123Click()
{
    UseKeyboardKind(true);
}

void TMainForm::sbtnUseKeyboardABCClick()
{
    UseKeyboardKind(false);
}

void TMainForm::PrefillRemnantPrefix()
{
    if (ActiveTab() != TabGestRest)
        return;
    edtBarCode->setText(QStringLiteral("R"));
    edtBarCode->setCursorPosition(1);
}

void TMainForm::ClearRemnantPrefix()
{
    // The "R" put in the field for the remnants screen belongs to that screen only: left there, it
    // would be sent in front of the next screen's barcode or of the next worker's badge.
    if (ActiveTab() == TabGestRest && edtBarCode->text() == QStringLiteral("R"))
        edtBarCode->clear();
}

void TMainForm::sbtnBackClick()
{
    if (Busy())
        return;
    TabControl1->setCurrentWidget(TabMenu);
}
