// What each menu entry opens: the registration screen with its default location, the order
// lookup with its code list, the frame and remnant screens, the delivery dialogs and the two
// package screens.

#include "app/MainForm.h"
#include "app/platform/AppLog.h"
#include "app/platform/Dialogs.h"
#include "app/widgets/BoundedText.h"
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
// What an order lookup brings back.
struct TOrderLookup {
    // Set by the server's answer. When it is false, msg may still hold a text for the worker and
    // codes a list of candidate codes to choose from.
    bool found = false;
    QString items, codes, msg;
    // Asked of the server only after a successful lookup, and used to pick the caption of the
    // code. 0 gives the internal code; any other value gives the offer's unique code.
    int kind = 0;
};
} // namespace

// Every operation needs the proxy of the current login; without one the worker reads why.
bool TMainForm::HaveProxy()
{
    // A null proxy means no login has produced one, so every caller stops here after the worker
    // has been told.
    if (FDSVelkanMob)
        return true;
    ShowMessage(Trs().rsEroareDeComunicatieServer);
    return false;
}

// The error of a call that shows its message and keeps the worker logged in.
void TMainForm::ShowCallError(std::exception_ptr error)
{
    // The exception is rethrown so that its type can be caught and its text recovered for the log
    // and for the message.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        qCWarning(lcApp).noquote() << "server call failed:" << LogText(e);
        ShowMessage(ErrorText(e));
    }
}

// mode is 1 for the registration entry, 2 for the frame entry and 3 for the profile entry. The
// screen and its local state are reset before the proxy check, so the screen opens even when the
// server reset cannot be sent.
void TMainForm::OpenInregProdFinit(int mode)
{
    // Another screen only once the last waiting code of this one is done.
    if (Busy())
        return;
    TabControl1->setCurrentWidget(TabInregProdFinit);
    FTipInregProdFinit = mode;
    FLocationWaiting = false;
    // Called before the waiting flag is cleared, so the next scan on this screen is taken as a
    // code and not as a location.
    NewScanMode();
    btnInregProdFinit_Locatie->setText(Trs().rsLocatiePrestabilita);
    MemoInregProdFinit->clear();
    ResetStrip(RectangleInreg, lblSimbolInreg);
    if (!HaveProxy())
        return;
    // The first function makes the server call. The second receives its error, or null on success,
    // and the login timers restart only on success.
    PostCall(
        [this] {
            // Filled by the call and not read here.
            QDateTime logTime;
            FDSVelkanMob->InregProdFinit_Reseteaza(logTime);
        },
        [this](std::exception_ptr error) {
            if (error)
                ShowCallError(error);
            else
                RestartLoginTimers();
        });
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
    if (Busy())
        return;
    // Only the first press starts a new scan mode. A second press while a location is already
    // awaited keeps the state it has.
    if (!FLocationWaiting)
        NewScanMode();
    FLocationWaiting = true;
    btnInregProdFinit_Locatie->setText(Trs().rsScanatiLocatia);
}

QString TMainForm::OrderCodeKindCaption(int kind)
{
    TCVTrsFieldNameV2 *fn = Trs().FN();
    // For example, a kind of 1 from the server gives the offer-code caption, and 0 gives the
    // internal-code caption.
    return kind == 0 ? fn->rsNC_CodIntern : fn->rsNC_CodUnicOferta;
}

void TMainForm::sbtnLocatiiComClick()
{
    if (Busy() || !HaveProxy())
        return;
    // Shared between the call and its completion, so the value the call writes is still there when
    // the completion reads it.
    auto kind = std::make_shared<int>(0);
    PostCall([this, kind] { *kind = FDSVelkanMob->CodUnicitatePardix(); },
             [this, kind](std::exception_ptr error) {
                 if (error) {
                     ShowCallError(error);
                     return;
                 }
                 // One plain field, not a password. An accepted entry is looked up with the timers
                 // restarted afterwards.
                 FDialogs->InputQuery(OrderCodeKindCaption(*kind), {QString()}, {QString()}, {false},
                                      [this](bool ok, const QStringList &values) {
                                          if (ok)
                                              ShowOrderLocations(values.value(0), true);
                                      });
             });
}

// restartTimers is false only for a code picked from the candidate list.
void TMainForm::ShowOrderLocations(const QString &code, bool restartTimers)
{
    if (Busy() || !HaveProxy())
        return;
    auto r = std::make_shared<TOrderLookup>();
    PostCall(
        [this, r, code] {
            // items, codes and msg are written whether or not the order was found. The branches
            // below use all three.
            r->found = FDSVelkanMob->LocatiiComanda_PrelucreazaCodIntern(code, r->items, r->codes, r->msg);
            if (r->found)
                r->kind = FDSVelkanMob->CodUnicitatePardix();
        },
        [this, r, restartTimers](std::exception_ptr error) {
            if (error) {
                ShowCallError(error);
                return;
            }
            // A found order hides any candidate list left from an earlier lookup.
            if (r->found) {
                lbCoduri->hide();
                lblCodLocatiiCom->setText(BoundedLabelText(OrderCodeKindCaption(r->kind) + QLatin1Char(' ') + r->codes));
                // The screen first: a memo filled while hidden, at no size of its own yet, keeps a scroll
                // position from that size and would open at its second line.
                TabControl1->setCurrentWidget(TabLocatiiComanda);
                MemoLocatiiCom->setPlainText(BoundedMemoText(r->items));
            } else {
                if (!r->msg.isEmpty())
                    ShowMessage(r->msg);
                // Not found, but with candidate codes: picking one runs this lookup again with
                // that code.
                if (!r->codes.isEmpty()) {
                    lbCoduri->clear();
                    lbCoduri->addItems(TextToLines(r->codes));
                    // The list covers the menu's entries; its place is taken now, since the menu page
                    // may never have been laid out while the window was resized.
                    PlaceCodeList();
                    lbCoduri->show();
                    lbCoduri->raise();
                }
            }
            if (restartTimers)
                RestartLoginTimers();
        });
}

void TMainForm::lbCoduriItemClick()
{
    QListWidgetItem *item = lbCoduri->currentItem();
    if (!item)
        return;
    // Passing false means a pick from the list does not restart the login timers.
    ShowOrderLocations(item->text(), false);
}

void TMainForm::sbtnLocatiiTocCcvClick()
{
    if (Busy())
        return;
    TabControl1->setCurrentWidget(TabLocatiiTocCcv);
    // Unlike the order and delivery screens, this screen and the remnant screen make no server
    // call when they open.
    Guard([this] { RestartLoginTimers(); });
    memoLocatiiTocCcvLista->clear();
    lblLocatiiTocCcvMsg->clear();
    ResetStrip(RectangleLocatiiTocCcv, lblSimbolLocatiiTocCcv);
}

void TMainForm::sbtnGestiuneResturiClick()
{
    if (Busy())
        return;
    TabControl1->setCurrentWidget(TabGestRest);
    Guard([this] { RestartLoginTimers(); });
    MemoGestRest->clear();
    ResetStrip(RectangleGestRest, lblSimbolGestRest);
    // Done after the memo is cleared, so the prefill is not wiped by the clear.
    PrefillRemnantPrefix();
}

void TMainForm::ShowDeliveryFinalised(bool finalised)
{
    // The strip goes back to its resting height of 74 and loses any finished text.
    if (!finalised) {
        ResetStrip(rectLivrareMsg, lblSimbolLivrare);
        rectLivrareMsg->setFixedRectHeight(74);
        lblLivrareMsg->clear();
        return;
    }
    // The finished banner fills what is left of the tab. For example, a tab 600 high, a delivery
    // rect of 120 and a toolbar of 48 give 600 - 120 - 48 - 50 = 382. The minimum of 74 holds when
    // this would be smaller.
    const int height = TabControl1->height() - rectLivrare->fixedRectHeight() - ToolBarLivrare->height() - 50;
    rectLivrareMsg->setFixedRectHeight(std::max(74, height));
    rectLivrareMsg->setFillColor(QColor(0x00, 0x80, 0x00));
    lblLivrareMsg->setText(Trs().rsLIVRARE_FINALIZATA);
}

namespace
{
struct TDeliveryChoice {
    bool found = false, finalised = false;
    QString transport, items;
};
} // namespace

void TMainForm::AskDelivery(bool byGroup)
{
    if (Busy())
        return;
    const QString caption = byGroup ? Trs().rsGrupaLivrare : Trs().rsNumarLivrare;
    FDialogs->InputQuery(
        caption, {QString()}, {QString()}, {false}, [this, byGroup](bool ok, const QStringList &v) {
            if (!ok)
                return;
            const QString typed = v.value(0);
            bool isNumber = false;
            // Both "12a" and an empty entry fail to parse and are refused with a message.
            const int number = typed.toInt(&isNumber);
            if (!isNumber) {
                ShowMessage(Trs().rsNuEsteUnNumar);
                return;
            }
            // Checked again because the dialog's answer may arrive after another operation has
            // started.
            if (Busy() || !HaveProxy())
                return;
            auto r = std::make_shared<TDeliveryChoice>();
            PostCall(
                [this, r, byGroup, number] {
                    TDataSnapVelkanMobileClient &proxy = *FDSVelkanMob;
                    // Both calls fill the same fields; byGroup decides which kind of delivery the
                    // number names.
                    r->found = byGroup
                                   ? proxy.Livrare_SetGrupaDispLivrare(number, r->transport, r->items, r->finalised)
                                   : proxy.Livrare_SetNrDispLivrare2(number, r->transport, r->items, r->finalised);
                },
                [this, r, byGroup, typed](std::exception_ptr error) {
                    if (error) {
                        ShowCallError(error);
                        return;
                    }
                    if (r->found) {
                        lblLivrare->setText(byGroup ? Trs().rsGrupaLivrare : Trs().rsNumarLivrare);
                        lblNrLivrare->setText(BoundedLabelText(typed + QStringLiteral(" - ") + r->transport));
                        MemoLivrare->setPlainText(BoundedMemoText(r->items));
                        TabControl1->setCurrentWidget(TabLivrare);
                        NewScanMode();
                        // A symbol left by the previous visit's last code belongs to no answer here.
                        lblSimbolLivrare->clear();
                        ShowDeliveryFinalised(r->finalised);
                    } else {
                        ShowMessage(byGroup ? Trs().rsGrupaLivrareInexistenta
                                            : Trs().rsDispozitieLivrareInexistenta);
                    }
                    // The timers restart whether the delivery was found or not, but not after a
                    // call error.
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

// The screen opens before the proxy check. The memo is cleared only after the server has emptied
// the list, so a failed call leaves the old contents showing.
void TMainForm::sbtnCrearePachetClick()
{
    if (Busy())
        return;
    TabControl1->setCurrentWidget(TabPachetMob);
    if (!HaveProxy())
        return;
    PostCall(
        [this] {
            QDateTime logTime;
            FDSVelkanMob->PachetMobile_StergeLista(logTime);
        },
        [this](std::exception_ptr error) {
            if (error) {
                ShowCallError(error);
                return;
            }
            MemoPachetMob->clear();
            ResetStrip(rectPachetMobMsg, lblSimbolPachetMob);
            lblPachetMobMsg->clear();
        });
}

// Only local state is reset here; no server call is made.
void TMainForm::sbtnContinutPachetClick()
{
    if (Busy())
        return;
    TabControl1->setCurrentWidget(TabContinutPachet);
    MemoContinutPachet->clear();
    ResetStrip(rectContinutPachetMsg, lblSimbolContinutPachet);
    lblContinutPachetMsg->clear();
}
