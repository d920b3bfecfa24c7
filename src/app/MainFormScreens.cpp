// What each menu entry opens: the registration screen with its default location, the order
// lookup with its code list, the frame and remnant screens, the delivery dialogs and the two
// package screens.

#include "app/MainForm.h"
#include "app/platform/Dialogs.h"
#include "app/widgets/TRectangle.h"
#include "server/DSVelkanClientMob.h"
#include "storage/Exceptions.h"
#include "storage/FunctiiGenerale.h"
#include "translation/CVTrsStringsV2.h"

#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace
{
// The proxy of the current login; an operation needs one.
TDataSnapVelkanMobileClient &proxyOf(const std::unique_ptr<TDataSnapVelkanMobileClient> &proxy,
                                     const TCVTrsStringsV2 &trs)
{
    if (!proxy)
        throw Exception(trs.rsEroareDeComunicatieServer);
    return *proxy;
}
} // namespace

void TMainForm::OpenInregProdFinit(int mode)
{
    TabControl1->setCurrentWidget(TabInregProdFinit);
    FTipInregProdFinit = mode;
    Guard([this] {
        QDateTime logTime;
        proxyOf(FDSVelkanMob, Trs()).InregProdFinit_Reseteaza(logTime);
        RestartLoginTimers();
    });
    FLocationWaiting = false;
    btnInregProdFinit_Locatie->setText(Trs().rsLocatiePrestabilita);
    MemoInregProdFinit->clear();
    ResetStrip(RectangleInreg, lblSimbolInreg);
}

void TMainForm::sbtnInregistrareClick()
{
    OpenInregProdFinit(1);
}

void TMainForm::sbtnInregistrareCadruClick()
{
    OpenInregProdFinit(2);
}

void TMainForm::sbtnInregistrareProfilClick()
{
    OpenInregProdFinit(3);
}

void TMainForm::btnInregProdFinit_LocatieClick()
{
    FLocationWaiting = true;
    btnInregProdFinit_Locatie->setText(Trs().rsScanatiLocatia);
}

QString TMainForm::OrderCodeKindCaption()
{
    const int kind = proxyOf(FDSVelkanMob, Trs()).CodUnicitatePardix();
    TCVTrsFieldNameV2 *fn = Trs().FN();
    return kind == 0 ? fn->rsNC_CodIntern : fn->rsNC_CodUnicOferta;
}

void TMainForm::sbtnLocatiiComClick()
{
    Guard([this] {
        const QString caption = OrderCodeKindCaption();
        FDialogs->InputQuery(caption, {QString()}, {QString()}, {false},
                             [this](bool ok, const QStringList &values) {
                                 if (!ok)
                                     return;
                                 Guard([&] {
                                     ShowOrderLocations(values.value(0));
                                     RestartLoginTimers();
                                 });
                             });
    });
}

void TMainForm::ShowOrderLocations(const QString &code)
{
    QString items, codes, msg;
    if (proxyOf(FDSVelkanMob, Trs()).LocatiiComanda_PrelucreazaCodIntern(code, items, codes, msg)) {
        lbCoduri->hide();
        lblCodLocatiiCom->setText(OrderCodeKindCaption() + QLatin1Char(' ') + codes);
        // The screen first: a memo filled while hidden, at no size of its own yet, keeps a scroll
        // position from that size and would open at its second line.
        TabControl1->setCurrentWidget(TabLocatiiComanda);
        MemoLocatiiCom->setPlainText(items);
        return;
    }
    if (!msg.isEmpty())
        FDialogs->ShowMessage(msg);
    if (!codes.isEmpty()) {
        lbCoduri->clear();
        lbCoduri->addItems(TextToLines(codes));
        lbCoduri->show();
        lbCoduri->raise();
    }
}

void TMainForm::lbCoduriItemClick()
{
    QListWidgetItem *item = lbCoduri->currentItem();
    if (!item)
        return;
    const QString code = item->text();
    Guard([&] { ShowOrderLocations(code); });
}

void TMainForm::sbtnLocatiiTocCcvClick()
{
    TabControl1->setCurrentWidget(TabLocatiiTocCcv);
    Guard([this] { RestartLoginTimers(); });
    memoLocatiiTocCcvLista->clear();
    lblLocatiiTocCcvMsg->clear();
    ResetStrip(RectangleLocatiiTocCcv, lblSimbolLocatiiTocCcv);
}

void TMainForm::sbtnGestiuneResturiClick()
{
    TabControl1->setCurrentWidget(TabGestRest);
    Guard([this] { RestartLoginTimers(); });
    MemoGestRest->clear();
    ResetStrip(RectangleGestRest, lblSimbolGestRest);
    PrefillRemnantPrefix();
}

void TMainForm::ShowDeliveryFinalised(bool finalised)
{
    if (!finalised) {
        ResetStrip(rectLivrareMsg, lblSimbolLivrare);
        rectLivrareMsg->setFixedRectHeight(74);
        lblLivrareMsg->clear();
        return;
    }
    const int height = TabControl1->height() - rectLivrare->fixedRectHeight() - ToolBarLivrare->height() - 50;
    rectLivrareMsg->setFixedRectHeight(std::max(74, height));
    rectLivrareMsg->setFillColor(QColor(0x00, 0x80, 0x00));
    lblLivrareMsg->setText(Trs().rsLIVRARE_FINALIZATA);
}

void TMainForm::AskDelivery(bool byGroup)
{
    const QString caption = byGroup ? Trs().rsGrupaLivrare : Trs().rsNumarLivrare;
    FDialogs->InputQuery(
        caption, {QString()}, {QString()}, {false}, [this, byGroup](bool ok, const QStringList &v) {
            if (!ok)
                return;
            const QString typed = v.value(0);
            bool isNumber = false;
            const int number = typed.toInt(&isNumber);
            if (!isNumber) {
                FDialogs->ShowMessage(Trs().rsNuEsteUnNumar);
                return;
            }
            Guard([&] {
                QString transport, items;
                bool finalised = false;
                TDataSnapVelkanMobileClient &proxy = proxyOf(FDSVelkanMob, Trs());
                const bool found =
                    byGroup ? proxy.Livrare_SetGrupaDispLivrare(number, transport, items, finalised)
                            : proxy.Livrare_SetNrDispLivrare2(number, transport, items, finalised);
                if (found) {
                    lblLivrare->setText(byGroup ? Trs().rsGrupaLivrare : Trs().rsNumarLivrare);
                    lblNrLivrare->setText(typed + QStringLiteral(" - ") + transport);
                    MemoLivrare->setPlainText(items);
                    TabControl1->setCurrentWidget(TabLivrare);
                    ShowDeliveryFinalised(finalised);
                } else {
                    FDialogs->ShowMessage(byGroup ? Trs().rsGrupaLivrareInexistenta
                                                  : Trs().rsDispozitieLivrareInexistenta);
                }
                RestartLoginTimers();
            });
        });
}

void TMainForm::sbtnLivrareNumarClick()
{
    AskDelivery(false);
}

void TMainForm::sbtnLivrareGrupaClick()
{
    AskDelivery(true);
}

void TMainForm::sbtnCrearePachetClick()
{
    TabControl1->setCurrentWidget(TabPachetMob);
    Guard([this] {
        QDateTime logTime;
        proxyOf(FDSVelkanMob, Trs()).PachetMobile_StergeLista(logTime);
        MemoPachetMob->clear();
        ResetStrip(rectPachetMobMsg, lblSimbolPachetMob);
        lblPachetMobMsg->clear();
    });
}

void TMainForm::sbtnContinutPachetClick()
{
    TabControl1->setCurrentWidget(TabContinutPachet);
    MemoContinutPachet->clear();
    ResetStrip(rectContinutPachetMsg, lblSimbolContinutPachet);
    lblContinutPachetMsg->clear();
}
