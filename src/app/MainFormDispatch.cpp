// Barcode intake and dispatch: the pending barcode, the 10 ms timer, the overlay painted before
// the blocking call, the remote call of the screen in front and its answer, colours and signals,
// connection words, the software-scan and keyboard-kind buttons.

#include "app/MainForm.h"
#include "app/MainFormScanner.h"
#include "app/platform/Dialogs.h"
#include "app/platform/Feedback.h"
#include "app/widgets/TRectangle.h"
#include "app/widgets/TSwitch.h"
#include "server/DSConnection.h"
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
    FNewBarCode = ScanContent;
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
    return QWidget::eventFilter(watched, event);
}

void TMainForm::TimerUseBarcodeTimer()
{
    TimerUseBarcode->stop();
    // A message box of an earlier dispatch runs its own event loop; a barcode accepted meanwhile
    // waits for that dispatch to end instead of starting a second one inside it.
    if (FInDispatch) {
        FDispatchAgain = true;
        return;
    }
    FInDispatch = true;
    // The dispatch owns its barcode; one accepted while the overlay is painted becomes the next
    // pending barcode and follows this one.
    const QString barcode = FNewBarCode;
    QWidget *const tab = ActiveTab();
    try {
        rectComunicatie->show();
        rectComunicatie->raise();
        rectComunicatie->repaint();
        QCoreApplication::processEvents();
        DispatchOnActiveTab(barcode);
    } catch (const Exception &e) {
        rectComunicatie->hide();
        FDialogs->ShowMessage(e.message());
        if (tab != TabLogin && !IsConnectionFailure(e.message()))
            Logout();
    } catch (const std::exception &e) {
        rectComunicatie->hide();
        const QString message = QString::fromUtf8(e.what());
        FDialogs->ShowMessage(message);
        if (tab != TabLogin && !IsConnectionFailure(message))
            Logout();
    }
    rectComunicatie->hide();
    FInDispatch = false;
    if (FDispatchAgain) {
        FDispatchAgain = false;
        TimerUseBarcode->start();
    }
    emit dispatchFinished();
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
        MemoInregProdFinit->setPlainText(msg);
        RectangleInreg->setFillColor(MsgColorToAlphaColor(color));
    } else if (tab == TabPachetMob || tab == TabContinutPachet) {
        const bool create = tab == TabPachetMob;
        if (create)
            FDSVelkanMob->PachetMobile_PrelucreazaCodBare2(barcode, count, order, items, msg, color, logTime);
        else
            FDSVelkanMob->ContinutPachet_PrelucreazaCodBare2(barcode, count, order, items, msg, color,
                                                             logTime);
        SignalOutcome(color == 2, create ? lblSimbolPachetMob : lblSimbolContinutPachet);
        (create ? lblPachetMobMsg : lblContinutPachetMsg)->setText(msg);
        (create ? lblArtIntrodInPachet : lblArtInContinutPachet)->setText(QString::number(count));
        (create ? rectPachetMobMsg : rectContinutPachetMsg)->setFillColor(MsgColorToAlphaColor(color));
        SetOrderMemo(create ? MemoOrderPachetMob : MemoOrderContinutPachet, order);
        (create ? MemoPachetMob : MemoContinutPachet)->setPlainText(items);
    } else if (tab == TabLivrare) {
        FDSVelkanMob->Livrare_PrelucreazaCodBare(barcode, items, msg, color, finalised, logTime);
        SignalOutcome(color == 2, lblSimbolLivrare);
        if (finalised) {
            ShowDeliveryFinalised(true);
        } else {
            lblLivrareMsg->setText(msg);
            rectLivrareMsg->setFillColor(MsgColorToAlphaColor(color));
        }
        MemoLivrare->setPlainText(items);
    } else if (tab == TabGestRest) {
        FDSVelkanMob->GestRest_PrelucreazaCodBare(barcode, msg, color, logTime);
        SignalOutcome(color == 2, lblSimbolGestRest);
        MemoGestRest->setPlainText(msg);
        RectangleGestRest->setFillColor(MsgColorToAlphaColor(color));
    } else if (tab == TabLocatiiTocCcv) {
        QString frames;
        FDSVelkanMob->LocatiiTocCcv_PrelucreazaCodBare(barcode, frames, msg, color);
        SignalOutcome(color == 2, lblSimbolLocatiiTocCcv);
        memoLocatiiTocCcvLista->setPlainText(frames);
        lblLocatiiTocCcvMsg->setText(msg);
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
    text = text.trimmed();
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
