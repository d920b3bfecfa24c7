/*
 * Declares a typed client of remote server methods built on TDSAdminClient. Each public method
 * stands for one server method and has its own command field with a matching name. That field is
 * held in a unique_ptr, so the client alone owns the command and releases it when destroyed.
 * Inputs arrive as values or const references. Results come back through the return value, through
 * non-const reference parameters, or through both, so the caller must pass writable variables for
 * every Out parameter.
 */
#pragma once
// Typed proxy of the plant application server's methods (class TDataSnapVelkanMobile). Each method
// empties its out texts, reuses one prepared command per method, sets the inputs by index, executes,
// and reads the outputs and the result by index. Errors pass to the caller unchanged.

#include "server/DSAdminClient.h"

#include <QDateTime>
#include <QString>

// The client can be neither copied nor moved. The unique_ptr members delete the implicit copy
// operations, and the declared destructor suppresses the implicit move operations.
class TDataSnapVelkanMobileClient : public TDSAdminClient
{
public:
    explicit TDataSnapVelkanMobileClient(TDBXConnection *ADBXConnection);
    TDataSnapVelkanMobileClient(TDBXConnection *ADBXConnection, bool AInstanceOwner);
    // Marked override, so the base destructor is virtual. Deleting a client through a
    // TDSAdminClient pointer therefore still runs this destructor and releases every owned
    // command.
    ~TDataSnapVelkanMobileClient() override;

    void KeppAlive();
    bool LoginCVVelkan(const QString &sCodBare);
    // Returns nothing itself; the only result is the time written into OutLogTime.
    void LogOffCVVelkan(QDateTime &OutLogTime);
    void SetLanguage(const QString &ALangASCII);
    // The InregProdFinit_ methods share one shape: a barcode text goes in, and a message text, an
    // int colour code and a time come out.
    void InregProdFinit_PrelucreazaCodBare(const QString &sBC, QString &OutMsg, int &OutMsgColor,
                                           QDateTime &OutLogTime);
    void InregProdFinit_PrelucreazaCodBareProfileUnice(const QString &sBC, QString &OutMsg, int &OutMsgColor,
                                                       QDateTime &OutLogTime);
    void InregProdFinit_PrelucreazaCodBareRame(const QString &sBC, QString &OutMsg, int &OutMsgColor,
                                               QDateTime &OutLogTime);
    void InregProdFinit_SeteazaLocatiePrestabilita(const QString &sBC, QString &OutMsg, int &OutMsgColor,
                                                   QDateTime &OutLogTime);
    void InregProdFinit_Reseteaza(QDateTime &OutLogTime);
    // Besides the message outputs, this one also writes OutItems and the bool
    // OutLivrareFinalizata. The Livrare_Set methods below instead take an int and return a bool
    // alongside their out texts.
    void Livrare_PrelucreazaCodBare(const QString &sBC, QString &OutItems, QString &OutMsg, int &OutMsgColor,
                                    bool &OutLivrareFinalizata, QDateTime &OutLogTime);
    bool Livrare_SetNrDispLivrare(int Value, QString &OutCodTransport, QString &OutItems);
    bool Livrare_SetNrDispLivrare2(int Value, QString &OutCodTransport, QString &OutItems,
                                   bool &OutLivrareFinalizata);
    bool Livrare_SetGrupaDispLivrare(int Value, QString &OutCoduriTransport, QString &OutItems,
                                     bool &OutLivrareFinalizata);
    QString PachetMobile_NumarArticoleIntroduse();
    // NrArtIntrod is a non-const reference, so the caller's variable is written by the call. The
    // same holds in the ContinutPachet_ methods.
    void PachetMobile_PrelucreazaCodBare(const QString &sBC, int &NrArtIntrod, QString &OutItems,
                                         QString &OutMsg, int &OutMsgColor, QDateTime &OutLogTime);
    // The 2 variants insert one more text output, OutOrderItems, before OutItems. A caller moving
    // from the first variant to the second must shift its arguments.
    void PachetMobile_PrelucreazaCodBare2(const QString &sBC, int &NrArtIntrod, QString &OutOrderItems,
                                          QString &OutItems, QString &OutMsg, int &OutMsgColor,
                                          QDateTime &OutLogTime);
    void PachetMobile_StergeLista(QDateTime &OutLogTime);
    void ContinutPachet_PrelucreazaCodBare(const QString &sBC, int &NrArtIntrod, QString &OutItems,
                                           QString &OutMsg, int &OutMsgColor, QDateTime &OutLogTime);
    void ContinutPachet_PrelucreazaCodBare2(const QString &sBC, int &NrArtIntrod, QString &OutOrderItems,
                                            QString &OutItems, QString &OutMsg, int &OutMsgColor,
                                            QDateTime &OutLogTime);
    bool LocatiiComanda_PrelucreazaCodIntern(const QString &sCodIntern, QString &OutItems,
                                             QString &OutCoduriInterne, QString &OutMsg);
    bool LocatiiTocCcv_PrelucreazaCodBare(const QString &sCodBare, QString &OutListaRame, QString &OutMsg,
                                          int &OutMsgColor);
    void GestRest_PrelucreazaCodBare(const QString &sBC, QString &OutMsg, int &OutMsgColor,
                                     QDateTime &OutLogTime);
    // The Pardix group holds one int query, three text queries and a setter that takes a code
    // text.
    int CodUnicitatePardix();
    QString ListaCodConfigPardix();
    QString ListaDenConfigPardix();
    void SetConfigPardix(const QString &ACod);
    QString OptiuniPardix();
    bool EsteUserVelkanAdmin();

private:
    // Each field is named after its public method, with F before the name and Command after it. A
    // method added to this class gets a field of the same pattern.
    std::unique_ptr<TDBXCommand> FKeppAliveCommand;
    std::unique_ptr<TDBXCommand> FLoginCVVelkanCommand;
    std::unique_ptr<TDBXCommand> FLogOffCVVelkanCommand;
    std::unique_ptr<TDBXCommand> FSetLanguageCommand;
    std::unique_ptr<TDBXCommand> FInregProdFinit_PrelucreazaCodBareCommand;
    std::unique_ptr<TDBXCommand> FInregProdFinit_PrelucreazaCodBareProfileUniceCommand;
    std::unique_ptr<TDBXCommand> FInregProdFinit_PrelucreazaCodBareRameCommand;
    std::unique_ptr<TDBXCommand> FInregProdFinit_SeteazaLocatiePrestabilitaCommand;
    std::unique_ptr<TDBXCommand> FInregProdFinit_ReseteazaCommand;
    std::unique_ptr<TDBXCommand> FLivrare_PrelucreazaCodBareCommand;
    std::unique_ptr<TDBXCommand> FLivrare_SetNrDispLivrareCommand;
    std::unique_ptr<TDBXCommand> FLivrare_SetNrDispLivrare2Command;
    std::unique_ptr<TDBXCommand> FLivrare_SetGrupaDispLivrareCommand;
    std::unique_ptr<TDBXCommand> FPachetMobile_NumarArticoleIntroduseCommand;
    std::unique_ptr<TDBXCommand> FPachetMobile_PrelucreazaCodBareCommand;
    std::unique_ptr<TDBXCommand> FPachetMobile_PrelucreazaCodBare2Command;
    std::unique_ptr<TDBXCommand> FPachetMobile_StergeListaCommand;
    std::unique_ptr<TDBXCommand> FContinutPachet_PrelucreazaCodBareCommand;
    std::unique_ptr<TDBXCommand> FContinutPachet_PrelucreazaCodBare2Command;
    std::unique_ptr<TDBXCommand> FLocatiiComanda_PrelucreazaCodInternCommand;
    std::unique_ptr<TDBXCommand> FLocatiiTocCcv_PrelucreazaCodBareCommand;
    std::unique_ptr<TDBXCommand> FGestRest_PrelucreazaCodBareCommand;
    std::unique_ptr<TDBXCommand> FCodUnicitatePardixCommand;
    std::unique_ptr<TDBXCommand> FListaCodConfigPardixCommand;
    std::unique_ptr<TDBXCommand> FListaDenConfigPardixCommand;
    std::unique_ptr<TDBXCommand> FSetConfigPardixCommand;
    std::unique_ptr<TDBXCommand> FOptiuniPardixCommand;
    std::unique_ptr<TDBXCommand> FEsteUserVelkanAdminCommand;
};
