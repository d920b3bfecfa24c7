/*
 * Client side of the remote methods of TDataSnapVelkanMobile: each public method fills the inputs
 * of one server command, runs it and copies its outputs back to the caller. Every method takes the
 * same path. PreparedCommand gets the method's own member field, the name text built by methodText
 * and the method's declaration list from the anonymous namespace, and returns the command. Inputs
 * are then set by index, ExecuteUpdate runs the call, and outputs and any result are read back by
 * index. Each index a method uses is that parameter's position in its declaration list, so a list
 * and its method must always change together.
 */
#include "server/DSVelkanClientMob.h"

namespace
{

using D = TDBXParameterDirection;
using T = TDBXDataType;

// Builds the server-side method name by putting the class name and a dot in front of the given
// name. For example, "LoginCVVelkan" becomes "TDataSnapVelkanMobile.LoginCVVelkan". The text is
// handed to PreparedCommand as it is, so a misspelt name is not caught here.
QString methodText(const char *name)
{
    return QStringLiteral("TDataSnapVelkanMobile.") + QLatin1String(name);
}

// The contract of each method: parameters in index order, the result (if any) last.

const std::vector<TDBXParamDecl> &kKeppAlive()
{
    // Empty list, because KeppAlive has no parameters and no result. Its method therefore neither
    // sets nor reads any Parameters index.
    static const std::vector<TDBXParamDecl> decls{};
    return decls;
}

const std::vector<TDBXParamDecl> &kLoginCVVelkan()
{
    // Function-local static, built once on first use (initialisation is thread-safe under C++11
    // rules) and returned by reference, so every call hands PreparedCommand the same list object.
    // Index 0 is the input barcode, and index 1 is the boolean result that LoginCVVelkan reads
    // after the call.
    static const std::vector<TDBXParamDecl> decls{
        {QStringLiteral("sCodBare"), D::In, T::WideString},
        {QStringLiteral("ReturnParameter"), D::ReturnValue, T::Boolean}};
    return decls;
}

const std::vector<TDBXParamDecl> &kLogOffCVVelkan()
{
    // A single Out entry and no input, so LogOffCVVelkan reads the time at index 0 and sets
    // nothing.
    static const std::vector<TDBXParamDecl> decls{{QStringLiteral("OutLogTime"), D::Out, T::DateTime}};
    return decls;
}

const std::vector<TDBXParamDecl> &kSetLanguage()
{
    // One input and no result, so SetLanguage sets index 0 and reads nothing back.
    static const std::vector<TDBXParamDecl> decls{{QStringLiteral("ALangASCII"), D::In, T::WideString}};
    return decls;
}

const std::vector<TDBXParamDecl> &kInregProdFinit_PrelucreazaCodBare()
{
    // Four entries: the input barcode at 0, the message at 1, the colour as Int32 at 2 and the
    // time at 3. The next three lists and the GestRest list have the same shape, so their methods
    // read the same indexes.
    static const std::vector<TDBXParamDecl> decls{{QStringLiteral("sBC"), D::In, T::WideString},
                                                  {QStringLiteral("OutMsg"), D::Out, T::WideString},
                                                  {QStringLiteral("OutMsgColor"), D::Out, T::Int32},
                                                  {QStringLiteral("OutLogTime"), D::Out, T::DateTime}};
    return decls;
}

const std::vector<TDBXParamDecl> &kInregProdFinit_PrelucreazaCodBareProfileUnice()
{
    // Same entries as kInregProdFinit_PrelucreazaCodBare, but held in a separate static. A change
    // here therefore touches only the ProfileUnice method.
    static const std::vector<TDBXParamDecl> decls{{QStringLiteral("sBC"), D::In, T::WideString},
                                                  {QStringLiteral("OutMsg"), D::Out, T::WideString},
                                                  {QStringLiteral("OutMsgColor"), D::Out, T::Int32},
                                                  {QStringLiteral("OutLogTime"), D::Out, T::DateTime}};
    return decls;
}

const std::vector<TDBXParamDecl> &kInregProdFinit_PrelucreazaCodBareRame()
{
    static const std::vector<TDBXParamDecl> decls{{QStringLiteral("sBC"), D::In, T::WideString},
                                                  {QStringLiteral("OutMsg"), D::Out, T::WideString},
                                                  {QStringLiteral("OutMsgColor"), D::Out, T::Int32},
                                                  {QStringLiteral("OutLogTime"), D::Out, T::DateTime}};
    return decls;
}

const std::vector<TDBXParamDecl> &kInregProdFinit_SeteazaLocatiePrestabilita()
{
    static const std::vector<TDBXParamDecl> decls{{QStringLiteral("sBC"), D::In, T::WideString},
                                                  {QStringLiteral("OutMsg"), D::Out, T::WideString},
                                                  {QStringLiteral("OutMsgColor"), D::Out, T::Int32},
                                                  {QStringLiteral("OutLogTime"), D::Out, T::DateTime}};
    return decls;
}

const std::vector<TDBXParamDecl> &kInregProdFinit_Reseteaza()
{
    // Only an Out time and no input, so InregProdFinit_Reseteaza sends no values and reads index
    // 0.
    static const std::vector<TDBXParamDecl> decls{{QStringLiteral("OutLogTime"), D::Out, T::DateTime}};
    return decls;
}

const std::vector<TDBXParamDecl> &kLivrare_PrelucreazaCodBare()
{
    // Six entries. OutItems sits before OutMsg here, so Livrare_PrelucreazaCodBare reads the
    // message at index 2, not at 1 as the InregProdFinit methods do.
    static const std::vector<TDBXParamDecl> decls{
        {QStringLiteral("sBC"), D::In, T::WideString},
        {QStringLiteral("OutItems"), D::Out, T::WideString},
        {QStringLiteral("OutMsg"), D::Out, T::WideString},
        {QStringLiteral("OutMsgColor"), D::Out, T::Int32},
        {QStringLiteral("OutLivrareFinalizata"), D::Out, T::Boolean},
        {QStringLiteral("OutLogTime"), D::Out, T::DateTime}};
    return decls;
}

const std::vector<TDBXParamDecl> &kLivrare_SetNrDispLivrare()
{
    // The input is an Int32 rather than a barcode string. The ReturnValue entry comes last, at
    // index 3.
    static const std::vector<TDBXParamDecl> decls{
        {QStringLiteral("Value"), D::In, T::Int32},
        {QStringLiteral("OutCodTransport"), D::Out, T::WideString},
        {QStringLiteral("OutItems"), D::Out, T::WideString},
        {QStringLiteral("ReturnParameter"), D::ReturnValue, T::Boolean}};
    return decls;
}

const std::vector<TDBXParamDecl> &kLivrare_SetNrDispLivrare2()
{
    // Differs from kLivrare_SetNrDispLivrare only by OutLivrareFinalizata at index 3, which moves
    // the boolean result from index 3 to index 4.
    static const std::vector<TDBXParamDecl> decls{
        {QStringLiteral("Value"), D::In, T::Int32},
        {QStringLiteral("OutCodTransport"), D::Out, T::WideString},
        {QStringLiteral("OutItems"), D::Out, T::WideString},
        {QStringLiteral("OutLivrareFinalizata"), D::Out, T::Boolean},
        {QStringLiteral("ReturnParameter"), D::ReturnValue, T::Boolean}};
    return decls;
}

const std::vector<TDBXParamDecl> &kLivrare_SetGrupaDispLivrare()
{
    // Same layout as kLivrare_SetNrDispLivrare2, except that the first output is named
    // OutCoduriTransport.
    static const std::vector<TDBXParamDecl> decls{
        {QStringLiteral("Value"), D::In, T::Int32},
        {QStringLiteral("OutCoduriTransport"), D::Out, T::WideString},
        {QStringLiteral("OutItems"), D::Out, T::WideString},
        {QStringLiteral("OutLivrareFinalizata"), D::Out, T::Boolean},
        {QStringLiteral("ReturnParameter"), D::ReturnValue, T::Boolean}};
    return decls;
}

const std::vector<TDBXParamDecl> &kPachetMobile_NumarArticoleIntroduse()
{
    // No inputs, and the result is declared WideString rather than an integer, so
    // PachetMobile_NumarArticoleIntroduse returns a QString.
    static const std::vector<TDBXParamDecl> decls{
        {QStringLiteral("ReturnParameter"), D::ReturnValue, T::WideString}};
    return decls;
}

const std::vector<TDBXParamDecl> &kPachetMobile_PrelucreazaCodBare()
{
    // NrArtIntrod is an Int32 output at index 1, ahead of the strings. This pushes OutItems to 2,
    // OutMsg to 3, the colour to 4 and the time to 5.
    static const std::vector<TDBXParamDecl> decls{{QStringLiteral("sBC"), D::In, T::WideString},
                                                  {QStringLiteral("NrArtIntrod"), D::Out, T::Int32},
                                                  {QStringLiteral("OutItems"), D::Out, T::WideString},
                                                  {QStringLiteral("OutMsg"), D::Out, T::WideString},
                                                  {QStringLiteral("OutMsgColor"), D::Out, T::Int32},
                                                  {QStringLiteral("OutLogTime"), D::Out, T::DateTime}};
    return decls;
}

const std::vector<TDBXParamDecl> &kPachetMobile_PrelucreazaCodBare2()
{
    // The variant with the 2 suffix inserts OutOrderItems at index 2, shifting every later output
    // one place. OutMsgColor moves from 4 to 5 and OutLogTime from 5 to 6.
    static const std::vector<TDBXParamDecl> decls{{QStringLiteral("sBC"), D::In, T::WideString},
                                                  {QStringLiteral("NrArtIntrod"), D::Out, T::Int32},
                                                  {QStringLiteral("OutOrderItems"), D::Out, T::WideString},
                                                  {QStringLiteral("OutItems"), D::Out, T::WideString},
                                                  {QStringLiteral("OutMsg"), D::Out, T::WideString},
                                                  {QStringLiteral("OutMsgColor"), D::Out, T::Int32},
                                                  {QStringLiteral("OutLogTime"), D::Out, T::DateTime}};
    return decls;
}

const std::vector<TDBXParamDecl> &kPachetMobile_StergeLista()
{
    static const std::vector<TDBXParamDecl> decls{{QStringLiteral("OutLogTime"), D::Out, T::DateTime}};
    return decls;
}

const std::vector<TDBXParamDecl> &kContinutPachet_PrelucreazaCodBare()
{
    // Identical in shape to kPachetMobile_PrelucreazaCodBare, so ContinutPachet_PrelucreazaCodBare
    // reads the same indexes as that method.
    static const std::vector<TDBXParamDecl> decls{{QStringLiteral("sBC"), D::In, T::WideString},
                                                  {QStringLiteral("NrArtIntrod"), D::Out, T::Int32},
                                                  {QStringLiteral("OutItems"), D::Out, T::WideString},
                                                  {QStringLiteral("OutMsg"), D::Out, T::WideString},
                                                  {QStringLiteral("OutMsgColor"), D::Out, T::Int32},
                                                  {QStringLiteral("OutLogTime"), D::Out, T::DateTime}};
    return decls;
}

const std::vector<TDBXParamDecl> &kContinutPachet_PrelucreazaCodBare2()
{
    // Same shape as kPachetMobile_PrelucreazaCodBare2, with OutOrderItems at 2 and the time last
    // at 6.
    static const std::vector<TDBXParamDecl> decls{{QStringLiteral("sBC"), D::In, T::WideString},
                                                  {QStringLiteral("NrArtIntrod"), D::Out, T::Int32},
                                                  {QStringLiteral("OutOrderItems"), D::Out, T::WideString},
                                                  {QStringLiteral("OutItems"), D::Out, T::WideString},
                                                  {QStringLiteral("OutMsg"), D::Out, T::WideString},
                                                  {QStringLiteral("OutMsgColor"), D::Out, T::Int32},
                                                  {QStringLiteral("OutLogTime"), D::Out, T::DateTime}};
    return decls;
}

const std::vector<TDBXParamDecl> &kLocatiiComanda_PrelucreazaCodIntern()
{
    // The input is sCodIntern. There are three string outputs and a boolean result at index 4,
    // with no colour and no time.
    static const std::vector<TDBXParamDecl> decls{
        {QStringLiteral("sCodIntern"), D::In, T::WideString},
        {QStringLiteral("OutItems"), D::Out, T::WideString},
        {QStringLiteral("OutCoduriInterne"), D::Out, T::WideString},
        {QStringLiteral("OutMsg"), D::Out, T::WideString},
        {QStringLiteral("ReturnParameter"), D::ReturnValue, T::Boolean}};
    return decls;
}

const std::vector<TDBXParamDecl> &kLocatiiTocCcv_PrelucreazaCodBare()
{
    // The outputs are the list at 1, the message at 2 and the colour at 3, with the boolean result
    // at 4. Unlike the other barcode lists, it has no time entry.
    static const std::vector<TDBXParamDecl> decls{
        {QStringLiteral("sCodBare"), D::In, T::WideString},
        {QStringLiteral("OutListaRame"), D::Out, T::WideString},
        {QStringLiteral("OutMsg"), D::Out, T::WideString},
        {QStringLiteral("OutMsgColor"), D::Out, T::Int32},
        {QStringLiteral("ReturnParameter"), D::ReturnValue, T::Boolean}};
    return decls;
}

const std::vector<TDBXParamDecl> &kGestRest_PrelucreazaCodBare()
{
    static const std::vector<TDBXParamDecl> decls{{QStringLiteral("sBC"), D::In, T::WideString},
                                                  {QStringLiteral("OutMsg"), D::Out, T::WideString},
                                                  {QStringLiteral("OutMsgColor"), D::Out, T::Int32},
                                                  {QStringLiteral("OutLogTime"), D::Out, T::DateTime}};
    return decls;
}

const std::vector<TDBXParamDecl> &kCodUnicitatePardix()
{
    // No inputs and one Int32 result at index 0.
    static const std::vector<TDBXParamDecl> decls{
        {QStringLiteral("ReturnParameter"), D::ReturnValue, T::Int32}};
    return decls;
}

const std::vector<TDBXParamDecl> &kListaCodConfigPardix()
{
    // A single WideString result at index 0. kListaDenConfigPardix and kOptiuniPardix declare the
    // same single entry.
    static const std::vector<TDBXParamDecl> decls{
        {QStringLiteral("ReturnParameter"), D::ReturnValue, T::WideString}};
    return decls;
}

const std::vector<TDBXParamDecl> &kListaDenConfigPardix()
{
    static const std::vector<TDBXParamDecl> decls{
        {QStringLiteral("ReturnParameter"), D::ReturnValue, T::WideString}};
    return decls;
}

const std::vector<TDBXParamDecl> &kSetConfigPardix()
{
    // One input and no result, so SetConfigPardix reads nothing back after the call.
    static const std::vector<TDBXParamDecl> decls{{QStringLiteral("ACod"), D::In, T::WideString}};
    return decls;
}

const std::vector<TDBXParamDecl> &kOptiuniPardix()
{
    static const std::vector<TDBXParamDecl> decls{
        {QStringLiteral("ReturnParameter"), D::ReturnValue, T::WideString}};
    return decls;
}

const std::vector<TDBXParamDecl> &kEsteUserVelkanAdmin()
{
    // No inputs and one boolean result at index 0.
    static const std::vector<TDBXParamDecl> decls{
        {QStringLiteral("ReturnParameter"), D::ReturnValue, T::Boolean}};
    return decls;
}

} // namespace

// Forwards the connection pointer to TDSAdminClient unchanged and adds no work of its own.
TDataSnapVelkanMobileClient::TDataSnapVelkanMobileClient(TDBXConnection *ADBXConnection)
    : TDSAdminClient(ADBXConnection)
{
}

// Passes AInstanceOwner to the base class as it is; this class never reads the flag itself.
TDataSnapVelkanMobileClient::TDataSnapVelkanMobileClient(TDBXConnection *ADBXConnection, bool AInstanceOwner)
    : TDSAdminClient(ADBXConnection, AInstanceOwner)
{
}

TDataSnapVelkanMobileClient::~TDataSnapVelkanMobileClient()
{
    // Releases every command field, one per public method, in this listed order inside the
    // destructor body, while the TDSAdminClient part still exists. Without these lines the members
    // would be destroyed implicitly after the body, in reverse declaration order. A new remote
    // method needs its own line here.
    FKeppAliveCommand.reset();
    FLoginCVVelkanCommand.reset();
    FLogOffCVVelkanCommand.reset();
    FSetLanguageCommand.reset();
    FInregProdFinit_PrelucreazaCodBareCommand.reset();
    FInregProdFinit_PrelucreazaCodBareProfileUniceCommand.reset();
    FInregProdFinit_PrelucreazaCodBareRameCommand.reset();
    FInregProdFinit_SeteazaLocatiePrestabilitaCommand.reset();
    FInregProdFinit_ReseteazaCommand.reset();
    FLivrare_PrelucreazaCodBareCommand.reset();
    FLivrare_SetNrDispLivrareCommand.reset();
    FLivrare_SetNrDispLivrare2Command.reset();
    FLivrare_SetGrupaDispLivrareCommand.reset();
    FPachetMobile_NumarArticoleIntroduseCommand.reset();
    FPachetMobile_PrelucreazaCodBareCommand.reset();
    FPachetMobile_PrelucreazaCodBare2Command.reset();
    FPachetMobile_StergeListaCommand.reset();
    FContinutPachet_PrelucreazaCodBareCommand.reset();
    FContinutPachet_PrelucreazaCodBare2Command.reset();
    FLocatiiComanda_PrelucreazaCodInternCommand.reset();
    FLocatiiTocCcv_PrelucreazaCodBareCommand.reset();
    FGestRest_PrelucreazaCodBareCommand.reset();
    FCodUnicitatePardixCommand.reset();
    FListaCodConfigPardixCommand.reset();
    FListaDenConfigPardixCommand.reset();
    FSetConfigPardixCommand.reset();
    FOptiuniPardixCommand.reset();
    FEsteUserVelkanAdminCommand.reset();
}

void TDataSnapVelkanMobileClient::KeppAlive()
{
    // The field passed by reference belongs to this method alone, so no two methods share a
    // command. KeppAlive sets and reads no parameter; it only runs the call.
    TDBXCommand &cmd = PreparedCommand(FKeppAliveCommand, methodText("KeppAlive"), kKeppAlive());
    cmd.ExecuteUpdate();
}

bool TDataSnapVelkanMobileClient::LoginCVVelkan(const QString &sCodBare)
{
    TDBXCommand &cmd = PreparedCommand(FLoginCVVelkanCommand, methodText("LoginCVVelkan"), kLoginCVVelkan());
    // Index 0 is sCodBare in kLoginCVVelkan. Using another index, or a setter other than
    // SetWideString, would break the match with the declared WideString entry.
    cmd.Parameters(0).Value().SetWideString(sCodBare);
    cmd.ExecuteUpdate();
    // Index 1 is the ReturnValue entry, read only after ExecuteUpdate has run.
    return cmd.Parameters(1).Value().GetBoolean();
}

void TDataSnapVelkanMobileClient::LogOffCVVelkan(QDateTime &OutLogTime)
{
    TDBXCommand &cmd =
        PreparedCommand(FLogOffCVVelkanCommand, methodText("LogOffCVVelkan"), kLogOffCVVelkan());
    cmd.ExecuteUpdate();
    // The only declared parameter is the Out time, which is why it is read at index 0.
    OutLogTime = cmd.Parameters(0).Value().GetDateTime();
}

void TDataSnapVelkanMobileClient::SetLanguage(const QString &ALangASCII)
{
    TDBXCommand &cmd = PreparedCommand(FSetLanguageCommand, methodText("SetLanguage"), kSetLanguage());
    // The language text goes to the WideString entry at index 0. There is no result, so success
    // shows only in the call returning.
    cmd.Parameters(0).Value().SetWideString(ALangASCII);
    cmd.ExecuteUpdate();
}

void TDataSnapVelkanMobileClient::InregProdFinit_PrelucreazaCodBare(const QString &sBC, QString &OutMsg,
                                                                    int &OutMsgColor, QDateTime &OutLogTime)
{
    // Cleared first so that, if PreparedCommand, ExecuteUpdate or a read below fails, OutMsg does
    // not keep text from an earlier call. OutMsgColor and OutLogTime are not reset, so in that
    // case they keep their old values.
    OutMsg.clear();
    TDBXCommand &cmd = PreparedCommand(FInregProdFinit_PrelucreazaCodBareCommand,
                                       methodText("InregProdFinit_PrelucreazaCodBare"),
                                       kInregProdFinit_PrelucreazaCodBare());
    cmd.Parameters(0).Value().SetWideString(sBC);
    cmd.ExecuteUpdate();
    // Outputs are read in declaration order: the message at 1, the colour at 2 and the time at 3.
    OutMsg = cmd.Parameters(1).Value().GetWideString();
    OutMsgColor = cmd.Parameters(2).Value().GetInt32();
    OutLogTime = cmd.Parameters(3).Value().GetDateTime();
}

void TDataSnapVelkanMobileClient::InregProdFinit_PrelucreazaCodBareProfileUnice(const QString &sBC,
                                                                                QString &OutMsg,
                                                                                int &OutMsgColor,
                                                                                QDateTime &OutLogTime)
{
    // Same clearing rule as InregProdFinit_PrelucreazaCodBare: only the string output is emptied
    // before the call.
    OutMsg.clear();
    TDBXCommand &cmd = PreparedCommand(FInregProdFinit_PrelucreazaCodBareProfileUniceCommand,
                                       methodText("InregProdFinit_PrelucreazaCodBareProfileUnice"),
                                       kInregProdFinit_PrelucreazaCodBareProfileUnice());
    cmd.Parameters(0).Value().SetWideString(sBC);
    cmd.ExecuteUpdate();
    OutMsg = cmd.Parameters(1).Value().GetWideString();
    OutMsgColor = cmd.Parameters(2).Value().GetInt32();
    OutLogTime = cmd.Parameters(3).Value().GetDateTime();
}

void TDataSnapVelkanMobileClient::InregProdFinit_PrelucreazaCodBareRame(const QString &sBC, QString &OutMsg,
                                                                        int &OutMsgColor,
                                                                        QDateTime &OutLogTime)
{
    OutMsg.clear();
    TDBXCommand &cmd = PreparedCommand(FInregProdFinit_PrelucreazaCodBareRameCommand,
                                       methodText("InregProdFinit_PrelucreazaCodBareRame"),
                                       kInregProdFinit_PrelucreazaCodBareRame());
    // The barcode is written before ExecuteUpdate, since a value set after the call would not be
    // sent.
    cmd.Parameters(0).Value().SetWideString(sBC);
    cmd.ExecuteUpdate();
    OutMsg = cmd.Parameters(1).Value().GetWideString();
    OutMsgColor = cmd.Parameters(2).Value().GetInt32();
    OutLogTime = cmd.Parameters(3).Value().GetDateTime();
}

void TDataSnapVelkanMobileClient::InregProdFinit_SeteazaLocatiePrestabilita(const QString &sBC,
                                                                            QString &OutMsg, int &OutMsgColor,
                                                                            QDateTime &OutLogTime)
{
    // Same input and outputs as the barcode methods above, read at the same indexes.
    OutMsg.clear();
    TDBXCommand &cmd = PreparedCommand(FInregProdFinit_SeteazaLocatiePrestabilitaCommand,
                                       methodText("InregProdFinit_SeteazaLocatiePrestabilita"),
                                       kInregProdFinit_SeteazaLocatiePrestabilita());
    cmd.Parameters(0).Value().SetWideString(sBC);
    cmd.ExecuteUpdate();
    OutMsg = cmd.Parameters(1).Value().GetWideString();
    OutMsgColor = cmd.Parameters(2).Value().GetInt32();
    OutLogTime = cmd.Parameters(3).Value().GetDateTime();
}

void TDataSnapVelkanMobileClient::InregProdFinit_Reseteaza(QDateTime &OutLogTime)
{
    TDBXCommand &cmd = PreparedCommand(FInregProdFinit_ReseteazaCommand,
                                       methodText("InregProdFinit_Reseteaza"), kInregProdFinit_Reseteaza());
    cmd.ExecuteUpdate();
    // The time is the only declared entry, so it is read at index 0 after the call.
    OutLogTime = cmd.Parameters(0).Value().GetDateTime();
}

void TDataSnapVelkanMobileClient::Livrare_PrelucreazaCodBare(const QString &sBC, QString &OutItems,
                                                             QString &OutMsg, int &OutMsgColor,
                                                             bool &OutLivrareFinalizata,
                                                             QDateTime &OutLogTime)
{
    // Both string outputs are cleared. OutMsgColor, OutLivrareFinalizata and OutLogTime are
    // written only once a call has completed.
    OutItems.clear();
    OutMsg.clear();
    TDBXCommand &cmd =
        PreparedCommand(FLivrare_PrelucreazaCodBareCommand, methodText("Livrare_PrelucreazaCodBare"),
                        kLivrare_PrelucreazaCodBare());
    cmd.Parameters(0).Value().SetWideString(sBC);
    cmd.ExecuteUpdate();
    // OutItems comes first, at index 1, matching kLivrare_PrelucreazaCodBare. The message follows
    // at 2, the colour at 3, the flag at 4 and the time at 5.
    OutItems = cmd.Parameters(1).Value().GetWideString();
    OutMsg = cmd.Parameters(2).Value().GetWideString();
    OutMsgColor = cmd.Parameters(3).Value().GetInt32();
    OutLivrareFinalizata = cmd.Parameters(4).Value().GetBoolean();
    OutLogTime = cmd.Parameters(5).Value().GetDateTime();
}

bool TDataSnapVelkanMobileClient::Livrare_SetNrDispLivrare(int Value, QString &OutCodTransport,
                                                           QString &OutItems)
{
    OutCodTransport.clear();
    OutItems.clear();
    TDBXCommand &cmd = PreparedCommand(FLivrare_SetNrDispLivrareCommand,
                                       methodText("Livrare_SetNrDispLivrare"), kLivrare_SetNrDispLivrare());
    // Uses SetInt32, not SetWideString, to match the Int32 entry declared at index 0.
    cmd.Parameters(0).Value().SetInt32(Value);
    cmd.ExecuteUpdate();
    OutCodTransport = cmd.Parameters(1).Value().GetWideString();
    OutItems = cmd.Parameters(2).Value().GetWideString();
    // The result is at index 3, the last declared entry.
    return cmd.Parameters(3).Value().GetBoolean();
}

bool TDataSnapVelkanMobileClient::Livrare_SetNrDispLivrare2(int Value, QString &OutCodTransport,
                                                            QString &OutItems, bool &OutLivrareFinalizata)
{
    OutCodTransport.clear();
    OutItems.clear();
    TDBXCommand &cmd = PreparedCommand(FLivrare_SetNrDispLivrare2Command,
                                       methodText("Livrare_SetNrDispLivrare2"), kLivrare_SetNrDispLivrare2());
    cmd.Parameters(0).Value().SetInt32(Value);
    cmd.ExecuteUpdate();
    OutCodTransport = cmd.Parameters(1).Value().GetWideString();
    OutItems = cmd.Parameters(2).Value().GetWideString();
    // OutLivrareFinalizata is read at 3 and the result at 4, one place later than in
    // Livrare_SetNrDispLivrare.
    OutLivrareFinalizata = cmd.Parameters(3).Value().GetBoolean();
    return cmd.Parameters(4).Value().GetBoolean();
}

bool TDataSnapVelkanMobileClient::Livrare_SetGrupaDispLivrare(int Value, QString &OutCoduriTransport,
                                                              QString &OutItems, bool &OutLivrareFinalizata)
{
    OutCoduriTransport.clear();
    OutItems.clear();
    TDBXCommand &cmd =
        PreparedCommand(FLivrare_SetGrupaDispLivrareCommand, methodText("Livrare_SetGrupaDispLivrare"),
                        kLivrare_SetGrupaDispLivrare());
    cmd.Parameters(0).Value().SetInt32(Value);
    cmd.ExecuteUpdate();
    // Index 1 holds OutCoduriTransport here, in place of OutCodTransport in the other two Set
    // methods.
    OutCoduriTransport = cmd.Parameters(1).Value().GetWideString();
    OutItems = cmd.Parameters(2).Value().GetWideString();
    OutLivrareFinalizata = cmd.Parameters(3).Value().GetBoolean();
    return cmd.Parameters(4).Value().GetBoolean();
}

QString TDataSnapVelkanMobileClient::PachetMobile_NumarArticoleIntroduse()
{
    TDBXCommand &cmd = PreparedCommand(FPachetMobile_NumarArticoleIntroduseCommand,
                                       methodText("PachetMobile_NumarArticoleIntroduse"),
                                       kPachetMobile_NumarArticoleIntroduse());
    cmd.ExecuteUpdate();
    // Returns the server's text as received. The entry is declared WideString, so no number is
    // parsed here.
    return cmd.Parameters(0).Value().GetWideString();
}

void TDataSnapVelkanMobileClient::PachetMobile_PrelucreazaCodBare(const QString &sBC, int &NrArtIntrod,
                                                                  QString &OutItems, QString &OutMsg,
                                                                  int &OutMsgColor, QDateTime &OutLogTime)
{
    // Only the strings are cleared. NrArtIntrod and the other scalar outputs are written solely
    // after ExecuteUpdate.
    OutItems.clear();
    OutMsg.clear();
    TDBXCommand &cmd =
        PreparedCommand(FPachetMobile_PrelucreazaCodBareCommand,
                        methodText("PachetMobile_PrelucreazaCodBare"), kPachetMobile_PrelucreazaCodBare());
    cmd.Parameters(0).Value().SetWideString(sBC);
    cmd.ExecuteUpdate();
    // The count comes first, at index 1, before any string output.
    NrArtIntrod = cmd.Parameters(1).Value().GetInt32();
    OutItems = cmd.Parameters(2).Value().GetWideString();
    OutMsg = cmd.Parameters(3).Value().GetWideString();
    OutMsgColor = cmd.Parameters(4).Value().GetInt32();
    OutLogTime = cmd.Parameters(5).Value().GetDateTime();
}

void TDataSnapVelkanMobileClient::PachetMobile_PrelucreazaCodBare2(const QString &sBC, int &NrArtIntrod,
                                                                   QString &OutOrderItems, QString &OutItems,
                                                                   QString &OutMsg, int &OutMsgColor,
                                                                   QDateTime &OutLogTime)
{
    // All three string outputs are cleared before the call.
    OutOrderItems.clear();
    OutItems.clear();
    OutMsg.clear();
    TDBXCommand &cmd =
        PreparedCommand(FPachetMobile_PrelucreazaCodBare2Command,
                        methodText("PachetMobile_PrelucreazaCodBare2"), kPachetMobile_PrelucreazaCodBare2());
    cmd.Parameters(0).Value().SetWideString(sBC);
    cmd.ExecuteUpdate();
    NrArtIntrod = cmd.Parameters(1).Value().GetInt32();
    // OutOrderItems at 2 pushes OutItems to 3 and OutMsg to 4, unlike
    // PachetMobile_PrelucreazaCodBare.
    OutOrderItems = cmd.Parameters(2).Value().GetWideString();
    OutItems = cmd.Parameters(3).Value().GetWideString();
    OutMsg = cmd.Parameters(4).Value().GetWideString();
    OutMsgColor = cmd.Parameters(5).Value().GetInt32();
    OutLogTime = cmd.Parameters(6).Value().GetDateTime();
}

void TDataSnapVelkanMobileClient::PachetMobile_StergeLista(QDateTime &OutLogTime)
{
    TDBXCommand &cmd = PreparedCommand(FPachetMobile_StergeListaCommand,
                                       methodText("PachetMobile_StergeLista"), kPachetMobile_StergeLista());
    cmd.ExecuteUpdate();
    // As with the other reset-like calls, the time is the single declared entry at index 0.
    OutLogTime = cmd.Parameters(0).Value().GetDateTime();
}

void TDataSnapVelkanMobileClient::ContinutPachet_PrelucreazaCodBare(const QString &sBC, int &NrArtIntrod,
                                                                    QString &OutItems, QString &OutMsg,
                                                                    int &OutMsgColor, QDateTime &OutLogTime)
{
    // The same pattern as PachetMobile_PrelucreazaCodBare, with a separate field and declaration
    // list.
    OutItems.clear();
    OutMsg.clear();
    TDBXCommand &cmd = PreparedCommand(FContinutPachet_PrelucreazaCodBareCommand,
                                       methodText("ContinutPachet_PrelucreazaCodBare"),
                                       kContinutPachet_PrelucreazaCodBare());
    cmd.Parameters(0).Value().SetWideString(sBC);
    cmd.ExecuteUpdate();
    // Indexes follow kContinutPachet_PrelucreazaCodBare: the count at 1, the items at 2, the
    // message at 3, the colour at 4 and the time at 5.
    NrArtIntrod = cmd.Parameters(1).Value().GetInt32();
    OutItems = cmd.Parameters(2).Value().GetWideString();
    OutMsg = cmd.Parameters(3).Value().GetWideString();
    OutMsgColor = cmd.Parameters(4).Value().GetInt32();
    OutLogTime = cmd.Parameters(5).Value().GetDateTime();
}

void TDataSnapVelkanMobileClient::ContinutPachet_PrelucreazaCodBare2(const QString &sBC, int &NrArtIntrod,
                                                                     QString &OutOrderItems,
                                                                     QString &OutItems, QString &OutMsg,
                                                                     int &OutMsgColor, QDateTime &OutLogTime)
{
    OutOrderItems.clear();
    OutItems.clear();
    OutMsg.clear();
    TDBXCommand &cmd = PreparedCommand(FContinutPachet_PrelucreazaCodBare2Command,
                                       methodText("ContinutPachet_PrelucreazaCodBare2"),
                                       kContinutPachet_PrelucreazaCodBare2());
    cmd.Parameters(0).Value().SetWideString(sBC);
    cmd.ExecuteUpdate();
    NrArtIntrod = cmd.Parameters(1).Value().GetInt32();
    // OutOrderItems at 2 shifts the later reads to 3 through 6, matching
    // kContinutPachet_PrelucreazaCodBare2.
    OutOrderItems = cmd.Parameters(2).Value().GetWideString();
    OutItems = cmd.Parameters(3).Value().GetWideString();
    OutMsg = cmd.Parameters(4).Value().GetWideString();
    OutMsgColor = cmd.Parameters(5).Value().GetInt32();
    OutLogTime = cmd.Parameters(6).Value().GetDateTime();
}

bool TDataSnapVelkanMobileClient::LocatiiComanda_PrelucreazaCodIntern(const QString &sCodIntern,
                                                                      QString &OutItems,
                                                                      QString &OutCoduriInterne,
                                                                      QString &OutMsg)
{
    // All three string outputs are emptied before the call. This method has no colour or time
    // output.
    OutItems.clear();
    OutCoduriInterne.clear();
    OutMsg.clear();
    TDBXCommand &cmd = PreparedCommand(FLocatiiComanda_PrelucreazaCodInternCommand,
                                       methodText("LocatiiComanda_PrelucreazaCodIntern"),
                                       kLocatiiComanda_PrelucreazaCodIntern());
    cmd.Parameters(0).Value().SetWideString(sCodIntern);
    cmd.ExecuteUpdate();
    // The items are read at 1, the internal codes at 2 and the message at 3, and the boolean
    // result at 4 is returned.
    OutItems = cmd.Parameters(1).Value().GetWideString();
    OutCoduriInterne = cmd.Parameters(2).Value().GetWideString();
    OutMsg = cmd.Parameters(3).Value().GetWideString();
    return cmd.Parameters(4).Value().GetBoolean();
}

bool TDataSnapVelkanMobileClient::LocatiiTocCcv_PrelucreazaCodBare(const QString &sCodBare,
                                                                   QString &OutListaRame, QString &OutMsg,
                                                                   int &OutMsgColor)
{
    // The list and message strings are cleared. OutMsgColor is only written after a completed
    // call.
    OutListaRame.clear();
    OutMsg.clear();
    TDBXCommand &cmd =
        PreparedCommand(FLocatiiTocCcv_PrelucreazaCodBareCommand,
                        methodText("LocatiiTocCcv_PrelucreazaCodBare"), kLocatiiTocCcv_PrelucreazaCodBare());
    cmd.Parameters(0).Value().SetWideString(sCodBare);
    cmd.ExecuteUpdate();
    // OutListaRame is at index 1. The colour at 3 and the result at 4 follow the message at 2.
    OutListaRame = cmd.Parameters(1).Value().GetWideString();
    OutMsg = cmd.Parameters(2).Value().GetWideString();
    OutMsgColor = cmd.Parameters(3).Value().GetInt32();
    return cmd.Parameters(4).Value().GetBoolean();
}

void TDataSnapVelkanMobileClient::GestRest_PrelucreazaCodBare(const QString &sBC, QString &OutMsg,
                                                              int &OutMsgColor, QDateTime &OutLogTime)
{
    // Same clearing rule and index layout as InregProdFinit_PrelucreazaCodBare.
    OutMsg.clear();
    TDBXCommand &cmd =
        PreparedCommand(FGestRest_PrelucreazaCodBareCommand, methodText("GestRest_PrelucreazaCodBare"),
                        kGestRest_PrelucreazaCodBare());
    cmd.Parameters(0).Value().SetWideString(sBC);
    cmd.ExecuteUpdate();
    // The message is read at 1, the colour at 2 and the time at 3, matching
    // kGestRest_PrelucreazaCodBare.
    OutMsg = cmd.Parameters(1).Value().GetWideString();
    OutMsgColor = cmd.Parameters(2).Value().GetInt32();
    OutLogTime = cmd.Parameters(3).Value().GetDateTime();
}

int TDataSnapVelkanMobileClient::CodUnicitatePardix()
{
    TDBXCommand &cmd =
        PreparedCommand(FCodUnicitatePardixCommand, methodText("CodUnicitatePardix"), kCodUnicitatePardix());
    cmd.ExecuteUpdate();
    // The Int32 result is the only declared entry, at index 0.
    return cmd.Parameters(0).Value().GetInt32();
}

QString TDataSnapVelkanMobileClient::ListaCodConfigPardix()
{
    TDBXCommand &cmd = PreparedCommand(FListaCodConfigPardixCommand, methodText("ListaCodConfigPardix"),
                                       kListaCodConfigPardix());
    cmd.ExecuteUpdate();
    // Returns the WideString result as received, without splitting or parsing it.
    return cmd.Parameters(0).Value().GetWideString();
}

QString TDataSnapVelkanMobileClient::ListaDenConfigPardix()
{
    TDBXCommand &cmd = PreparedCommand(FListaDenConfigPardixCommand, methodText("ListaDenConfigPardix"),
                                       kListaDenConfigPardix());
    cmd.ExecuteUpdate();
    // Same single-result layout as ListaCodConfigPardix, read at index 0.
    return cmd.Parameters(0).Value().GetWideString();
}

void TDataSnapVelkanMobileClient::SetConfigPardix(const QString &ACod)
{
    TDBXCommand &cmd =
        PreparedCommand(FSetConfigPardixCommand, methodText("SetConfigPardix"), kSetConfigPardix());
    // The code text is set at index 0. There is no result, so the method returns once
    // ExecuteUpdate returns.
    cmd.Parameters(0).Value().SetWideString(ACod);
    cmd.ExecuteUpdate();
}

QString TDataSnapVelkanMobileClient::OptiuniPardix()
{
    TDBXCommand &cmd = PreparedCommand(FOptiuniPardixCommand, methodText("OptiuniPardix"), kOptiuniPardix());
    // The string result is the only entry, at index 0.
    cmd.ExecuteUpdate();
    return cmd.Parameters(0).Value().GetWideString();
}

bool TDataSnapVelkanMobileClient::EsteUserVelkanAdmin()
{
    TDBXCommand &cmd = PreparedCommand(FEsteUserVelkanAdminCommand, methodText("EsteUserVelkanAdmin"),
                                       kEsteUserVelkanAdmin());
    cmd.ExecuteUpdate();
    // The boolean result is read at index 0 after the call.
    return cmd.Parameters(0).Value().GetBoolean();
}
