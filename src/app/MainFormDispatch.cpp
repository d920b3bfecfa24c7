// Barcode intake and dispatch: the pending barcode, the 10 ms timer, the overlay painted before
// the blocking call, the remote call of the screen in front and its answer, colours and signals,
// connection words, the software-scan and keyboard-kind buttons.

#include "app/MainForm.h"
#include "app/MainFormScanner.h"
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
#include <QPlainTextEdit>
#include <QPushButton>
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
    // A refused certificate is worded by its reason.
    if (const auto *tls = dynamic_cast<const EDataSnapTlsError *>(&error))
        return TlsFailureMessage(tls->failure(), tls->Args().value(0), tls->detail());
    const auto *ds = dynamic_cast<const EDataSnapError *>(&error);
    if (ds && ds->Kind() != TDSErrorKind::Other)
        return FillPercentS(ServerErrorPattern(Trs(), ds->Kind()), ds->Args());
    return SourceMessage(error);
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
    // Codes that arrive while a call runs (or its message box is open) wait in order; past the
    // bound the worker hears the error tone and reads that the code was not taken.
    if (int(FBarCodeQueue.size()) >= MaxWaitingBarCodes) {
        FFeedback->signal(Feedback::Kind::Error);
        ShowMessage(QString(Trs().rsCodRefuzatPreaMulteInAsteptareX)
                        .replace(QStringLiteral("%s"), QString::number(MaxWaitingBarCodes)));
        return;
    }
    FBarCodeQueue.push_back(ScanContent);
    if (!FInDispatch)
        TimerUseBarcode->start();
}

void TMainForm::SubmitBarCodeEdit()
{
    ScannerCompleted(QString(), edtBarCode->text());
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
    if (watched == MainPanel && event->type() == QEvent::Resize)
        LayoutOverlays();
    if (watched == VertScrollBoxMenu && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        PlaceCodeList();
    return QWidget::eventFilter(watched, event);
}

void TMainForm::TimerUseBarcodeTimer()
{
    TimerUseBarcode->stop();
    // A message box runs its own event loop; a barcode accepted meanwhile waits for the box (and
    // the dispatch that showed it) to end instead of starting a second call inside it.
    if (FInDispatch || FMessageDepth > 0) {
        FDispatchAgain = true;
        return;
    }
    if (FBarCodeQueue.empty())
        return;
    FInDispatch = true;
    // The dispatch owns its barcode; those accepted meanwhile wait in the queue and follow it.
    FNewBarCode = FBarCodeQueue.front();
    FBarCodeQueue.pop_front();
    const QString barcode = FNewBarCode;
    QWidget *const tab = ActiveTab();
    auto failed = [&](const std::exception &e) {
        rectComunicatie->hide();
        // The strip keeps its colour and text, but its symbol tells that this code failed.
        if (QLabel *symbol = SymbolOf(tab))
            SignalOutcome(true, symbol);
        // Keys typed during the call are still queued in the window system: they reach the
        // barcode field (and wait) before the box opens, instead of being taken by the box.
        QCoreApplication::processEvents();
        ShowMessage(ErrorText(e));
        if (tab != TabLogin && !KeepsLogin(e))
            Logout();
    };
    try {
        rectComunicatie->show();
        rectComunicatie->raise();
        rectComunicatie->repaint();
        QCoreApplication::processEvents();
        DispatchOnActiveTab(barcode);
    } catch (const std::exception &e) {
        failed(e);
    }
    rectComunicatie->hide();
    FInDispatch = false;
    if (FDispatchAgain || !FBarCodeQueue.empty()) {
        FDispatchAgain = false;
        TimerUseBarcode->start();
    }
    emit dispatchFinished();
}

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
    if (tab == TabLogin) {
        FNewBarCode = barcode;
        Login();
        return;
    }
    if (tab == TabLocatiiComanda || tab == TabMenu)
        return;
    if (!FDSVelkanMob)
        throw Exception(Trs().rsEroareDeComunicatieServer);

    QString msg, items, order;
    int color = 2, count = 0;
    bool finalised = false;
    QDateTime logTime;

    if (tab == TabInregProdFinit) {
        if (FLocationWaiting) {
            FDSVelkanMob->InregProdFinit_SeteazaLocatiePrestabilita(barcode, msg, color, logTime);
        } else if (FTipInregProdFinit == 1) {
            FDSVelkanMob->InregProdFinit_PrelucreazaCodBare(barcode, msg, color, logTime);
        } else if (FTipInregProdFinit == 2) {
            FDSVelkanMob->InregProdFinit_PrelucreazaCodBareRame(barcode, msg, color, logTime);
        } else if (FTipInregProdFinit == 3) {
            FDSVelkanMob->InregProdFinit_PrelucreazaCodBareProfileUnice(barcode, msg, color, logTime);
        } else {
            throw Exception(QStringLiteral("FTipInregProdFinit nedefinit"));
        }
        SignalOutcome(color == 2, lblSimbolInreg);
        if (FLocationWaiting && color != 2) {
            FLocationWaiting = false;
            btnInregProdFinit_Locatie->setText(Trs().rsLocatiePrestabilita + QStringLiteral(": ") + barcode);
        }
        MemoInregProdFinit->setPlainText(BoundedText(msg));
        RectangleInreg->setFillColor(MsgColorToAlphaColor(color));
    } else if (tab == TabPachetMob || tab == TabContinutPachet) {
        const bool create = tab == TabPachetMob;
        if (create)
            FDSVelkanMob->PachetMobile_PrelucreazaCodBare2(barcode, count, order, items, msg, color, logTime);
        else
            FDSVelkanMob->ContinutPachet_PrelucreazaCodBare2(barcode, count, order, items, msg, color,
                                                             logTime);
        SignalOutcome(color == 2, create ? lblSimbolPachetMob : lblSimbolContinutPachet);
        (create ? lblPachetMobMsg : lblContinutPachetMsg)->setText(BoundedLabelText(msg));
        (create ? lblArtIntrodInPachet : lblArtInContinutPachet)->setText(QString::number(count));
        (create ? rectPachetMobMsg : rectContinutPachetMsg)->setFillColor(MsgColorToAlphaColor(color));
        SetOrderMemo(create ? MemoOrderPachetMob : MemoOrderContinutPachet, order);
        (create ? MemoPachetMob : MemoContinutPachet)->setPlainText(BoundedText(items));
    } else if (tab == TabLivrare) {
        FDSVelkanMob->Livrare_PrelucreazaCodBare(barcode, items, msg, color, finalised, logTime);
        SignalOutcome(color == 2, lblSimbolLivrare);
        if (finalised) {
            ShowDeliveryFinalised(true);
        } else {
            lblLivrareMsg->setText(BoundedLabelText(msg));
            rectLivrareMsg->setFillColor(MsgColorToAlphaColor(color));
        }
        MemoLivrare->setPlainText(BoundedText(items));
    } else if (tab == TabGestRest) {
        FDSVelkanMob->GestRest_PrelucreazaCodBare(barcode, msg, color, logTime);
        SignalOutcome(color == 2, lblSimbolGestRest);
        MemoGestRest->setPlainText(BoundedText(msg));
        RectangleGestRest->setFillColor(MsgColorToAlphaColor(color));
    } else if (tab == TabLocatiiTocCcv) {
        QString frames;
        FDSVelkanMob->LocatiiTocCcv_PrelucreazaCodBare(barcode, frames, msg, color);
        SignalOutcome(color == 2, lblSimbolLocatiiTocCcv);
        memoLocatiiTocCcvLista->setPlainText(BoundedText(frames));
        lblLocatiiTocCcvMsg->setText(BoundedLabelText(msg));
        RectangleLocatiiTocCcv->setFillColor(MsgColorToAlphaColor(color));
    } else {
        return;
    }
    RestartLoginTimers();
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
    text = BoundedText(text.trimmed(), kOrderMemoMaxLines);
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
    ClearRemnantPrefix();
    TabControl1->setCurrentWidget(TabMenu);
}
