/*
 * Turns each TDSErrorKind into words: a Romanian source text shown to the worker and an English
 * pattern for the support log, both with "%s" slots filled in order from the error's arguments.
 * EDataSnapError fixes its message from the Romanian text when it is built, and keeps the kind and
 * arguments. DSErrorLogText later uses them to reword the same failure in English.
 * IsConnectionFailureKind sorts failures by kind alone, never by the message text.
 */
#include "server/DSErrors.h"

// Other maps to an empty text, so an error built from Other and arguments has an empty message.
// The server's own messages come through the inherited string constructor instead. The final
// return covers a value outside the named cases.
QString DSErrorSourceText(TDSErrorKind kind)
{
    switch (kind) {
    case TDSErrorKind::Other:
        return QString();
    case TDSErrorKind::Timeout:
        return QStringLiteral("Timeout: niciun răspuns de la %s în %s s.");
    case TDSErrorKind::Refused:
        return QStringLiteral("Conexiunea la server a eșuat: %s a refuzat conexiunea.");
    case TDSErrorKind::NotResolved:
        return QStringLiteral("Conexiunea la server a eșuat: numele %s nu a putut fi găsit.");
    case TDSErrorKind::ClosedEarly:
        return QStringLiteral("Conexiunea la server a eșuat: %s a închis conexiunea înainte de a răspunde.");
    case TDSErrorKind::TlsRejected:
        return QStringLiteral(
            "Conexiunea la server a eșuat: conexiunea securizată cu %s nu a fost acceptată (%s).");
    case TDSErrorKind::ReplyTooLarge:
        return QStringLiteral("Răspunsul serverului depășește %s octeți.");
    case TDSErrorKind::ReplyUnreadable:
        return QStringLiteral("Răspunsul de la %s nu a putut fi citit: %s.");
    case TDSErrorKind::Http401:
        return QStringLiteral(
            "Serverul cere un nume de utilizator și o parolă pe care terminalul nu le-a dat (HTTP 401).");
    case TDSErrorKind::Http403:
        return QStringLiteral("Serverul a refuzat numele de utilizator sau parola terminalului (HTTP 403).");
    case TDSErrorKind::Http500:
        return QStringLiteral("Serverul a raportat o eroare fără mesaj (HTTP 500).");
    case TDSErrorKind::HttpStatus:
        return QStringLiteral("Serverul a răspuns cu starea HTTP %s.");
    case TDSErrorKind::HtmlPage:
        return QStringLiteral("Serverul a răspuns cu o pagină HTML în loc de date.");
    case TDSErrorKind::EmptyReply:
        return QStringLiteral("Răspunsul serverului este gol.");
    case TDSErrorKind::NotJson:
        return QStringLiteral("Răspunsul serverului nu este JSON valid (%s la octetul %s).");
    case TDSErrorKind::NoResult:
        return QStringLiteral("Răspunsul serverului nu conține lista de rezultate.");
    case TDSErrorKind::SessionEnded:
        return QStringLiteral("Serverul a încheiat sesiunea: %s");
    case TDSErrorKind::MaybeDone:
        return QStringLiteral("Conexiunea la server a eșuat după trimiterea cererii: nu se știe dacă %s a "
                              "prelucrat-o. Verificați înainte de a scana din nou.");
    case TDSErrorKind::AnswerShape:
        return QStringLiteral("Serverul a trimis un răspuns incomplet sau de altă formă decât cea așteptată.");
    case TDSErrorKind::UnknownColour:
        return QStringLiteral("Serverul a trimis un răspuns cu o culoare necunoscută (%s).");
    case TDSErrorKind::NeedsHttps:
        return QStringLiteral(
            "Serverul %s cere o conexiune securizată: porniți „Conexiune securizată (HTTPS)” în setări.");
    }
    return QString();
}

// The search resumes after each inserted argument, so a "%s" inside an argument is never filled.
// Example: "%s at %s" with {"a%s","b"} gives "a%s at %s" with from = 3, and then "a%s at b".
// Arguments beyond the last slot are dropped, and slots without an argument stay as "%s".
QString FillPercentS(QString text, const QStringList &args)
{
    qsizetype from = 0;
    for (const QString &arg : args) {
        const qsizetype at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        text.replace(at, 2, arg);
        from = at + arg.size();
    }
    return text;
}

// MaybeDone and NeedsHttps count as connection failures. ReplyUnreadable, the HTTP status kinds
// and the answer-form kinds do not, even though each of them also ends a call.
bool IsConnectionFailureKind(TDSErrorKind kind)
{
    switch (kind) {
    case TDSErrorKind::Timeout:
    case TDSErrorKind::Refused:
    case TDSErrorKind::NotResolved:
    case TDSErrorKind::ClosedEarly:
    case TDSErrorKind::TlsRejected:
    case TDSErrorKind::MaybeDone:
    case TDSErrorKind::NeedsHttps:
        return true;
    default:
        return false;
    }
}

// The displayed message is fixed here in Romanian. The kind and arguments are kept so that log
// text and other wordings can be built from them later.
EDataSnapError::EDataSnapError(TDSErrorKind kind, const QStringList &args)
    : Exception(FillPercentS(DSErrorSourceText(kind), args)), FKind(kind), FArgs(args)
{
}

namespace
{
// Each pattern takes the same arguments in the same order as the Romanian text, because
// DSErrorLogText fills it with the same Args(). AnswerShape is the exception: its Romanian text
// has no slot, so its detail appears only in the log. DSErrorLogText never reaches Other here,
// because it handles that kind before calling this function.
QString EnglishLogPattern(TDSErrorKind kind)
{
    switch (kind) {
    case TDSErrorKind::Other:
        break;
    case TDSErrorKind::Timeout:
        return QStringLiteral("timeout: no answer from %s in %s s");
    case TDSErrorKind::Refused:
        return QStringLiteral("%s refused the connection");
    case TDSErrorKind::NotResolved:
        return QStringLiteral("the name %s was not found");
    case TDSErrorKind::ClosedEarly:
        return QStringLiteral("%s closed the connection before answering");
    case TDSErrorKind::TlsRejected:
        return QStringLiteral("the secure connection with %s was not accepted (%s)");
    case TDSErrorKind::ReplyTooLarge:
        return QStringLiteral("the answer exceeds %s bytes");
    case TDSErrorKind::ReplyUnreadable:
        return QStringLiteral("the answer from %s could not be read: %s");
    case TDSErrorKind::Http401:
        return QStringLiteral("HTTP 401: the server asks for credentials the terminal did not give");
    case TDSErrorKind::Http403:
        return QStringLiteral("HTTP 403: the server refused the terminal's credentials");
    case TDSErrorKind::Http500:
        return QStringLiteral("HTTP 500 without a message");
    case TDSErrorKind::HttpStatus:
        return QStringLiteral("HTTP status %s");
    case TDSErrorKind::HtmlPage:
        return QStringLiteral("an HTML page instead of data");
    case TDSErrorKind::EmptyReply:
        return QStringLiteral("an empty answer");
    case TDSErrorKind::NotJson:
        return QStringLiteral("the answer is not valid JSON (%s at byte %s)");
    case TDSErrorKind::NoResult:
        return QStringLiteral("the answer holds no result list");
    case TDSErrorKind::SessionEnded:
        return QStringLiteral("the server ended the session: %s");
    case TDSErrorKind::MaybeDone:
        return QStringLiteral("the connection to %s failed after the request was sent: it may have been done");
    case TDSErrorKind::AnswerShape:
        return QStringLiteral("the answer has another shape than expected (%s)");
    case TDSErrorKind::UnknownColour:
        return QStringLiteral("an answer with an unknown colour (%s)");
    case TDSErrorKind::NeedsHttps:
        return QStringLiteral("%s speaks HTTPS only and the terminal's HTTPS switch is off");
    }
    return QString();
}
} // namespace

QString DSErrorLogText(const std::exception &error)
{
    // This check must come before the EDataSnapError check, since a TLS error is also one. The
    // host is taken from the first argument, where value(0) gives an empty string if it is
    // missing. The TLS library's detail then fills the second slot.
    if (const auto *tls = dynamic_cast<const EDataSnapTlsError *>(&error))
        return FillPercentS(EnglishLogPattern(TDSErrorKind::TlsRejected), {tls->Args().value(0), tls->detail()});
    // A kind of Other falls through to the exception's own message, so the server's text is logged
    // as it came.
    if (const auto *ds = dynamic_cast<const EDataSnapError *>(&error); ds && ds->Kind() != TDSErrorKind::Other)
        return FillPercentS(EnglishLogPattern(ds->Kind()), ds->Args());
    if (const auto *e = dynamic_cast<const Exception *>(&error))
        return e->message();
    // Any other std::exception: its what() text is read as UTF-8.
    return QString::fromUtf8(error.what());
}
