/*
 * Parses the filter text of a cursor into a tree and evaluates it record by record with
 * three-valued logic. Tokenize cuts the text into tokens closed by an End token. TParser reads
 * them by recursive descent (OR over AND over NOT over primaries), and every rejection goes
 * through Fail as an EDatabaseError. The tree is unusable until Bind resolves each field name to a
 * position in the record's values and converts each literal to the type of the field it meets.
 * Only then may Accepts run, and a record passes only when the root yields True, never on Unknown.
 */
#include "storage/TableFilter.h"

#include "storage/TableStoreData.h"

namespace tablestore
{

namespace
{
enum class TTok { End, Ident, String, Number, LParen, RParen, Op, And, Or, Not, Is, Null };

struct TToken {
    TTok Kind = TTok::End;
    QString Text;
    int Pos = 0;
};

// Pos counts from zero and the message shows it from one, so a fault found at index 3 is reported
// at position 4.
[[noreturn]] void Fail(const QString &Text, int Pos, const QString &Why)
{
    throw EDatabaseError(QStringLiteral("Filter expression not supported: %1 at position %2 in \"%3\"")
                             .arg(Why)
                             .arg(Pos + 1)
                             .arg(Text));
}

// One pass over the text, skipping white space; each token keeps its start index for messages, and
// a final End token at the text's length lets the parser peek without bounds checks.
std::vector<TToken> Tokenize(const QString &S)
{
    std::vector<TToken> Out;
    int I = 0;
    const int N = static_cast<int>(S.size());
    while (I < N) {
        const QChar C = S.at(I);
        if (C.isSpace()) {
            ++I;
            continue;
        }
        TToken T;
        T.Pos = I;
        if (C == u'(' || C == u')') {
            T.Kind = C == u'(' ? TTok::LParen : TTok::RParen;
            ++I;
        } else if (C == u'\'') {
            T.Kind = TTok::String;
            ++I;
            for (;;) {
                if (I >= N)
                    Fail(S, T.Pos, QStringLiteral("unterminated string literal"));
                if (S.at(I) == u'\'') {
                    // A doubled quote inside a literal stands for one quote, so 'it''s' yields the
                    // text it's.
                    if (I + 1 < N && S.at(I + 1) == u'\'') {
                        T.Text += u'\'';
                        I += 2;
                        continue;
                    }
                    ++I;
                    break;
                }
                T.Text += S.at(I++);
            }
        } else if (C == u'[') {
            T.Kind = TTok::Ident;
            // A bracketed name runs to the first ']', so it may hold spaces or keywords ([Order
            // Date], [and]) but never a ']'.
            const int Close = static_cast<int>(S.indexOf(u']', I + 1));
            if (Close < 0)
                Fail(S, T.Pos, QStringLiteral("unterminated field name"));
            T.Text = S.mid(I + 1, Close - I - 1);
            I = Close + 1;
        } else if (C == u'=' || C == u'<' || C == u'>') {
            T.Kind = TTok::Op;
            T.Text = C;
            ++I;
            // Only <>, <= and >= are joined; "=<" becomes "=" followed by a lone "<", which the
            // parser then rejects.
            if (I < N &&
                ((C == u'<' && (S.at(I) == u'>' || S.at(I) == u'=')) || (C == u'>' && S.at(I) == u'='))) {
                T.Text += S.at(I);
                ++I;
            }
        } else if (C.isDigit() || ((C == u'-' || C == u'.') && I + 1 < N && S.at(I + 1).isDigit())) {
            T.Kind = TTok::Number;
            T.Text += C;
            ++I;
            while (I < N && (S.at(I).isDigit() || S.at(I) == u'.'))
                T.Text += S.at(I++);
        } else if (C.isLetter() || C == u'_') {
            while (I < N && (S.at(I).isLetterOrNumber() || S.at(I) == u'_'))
                T.Text += S.at(I++);
            // Keywords match in any letter case; any other bare word is a field name, so a field
            // called "not" has to be written in brackets.
            const QString U = T.Text.toUpper();
            if (U == u"AND")
                T.Kind = TTok::And;
            else if (U == u"OR")
                T.Kind = TTok::Or;
            else if (U == u"NOT")
                T.Kind = TTok::Not;
            else if (U == u"IS")
                T.Kind = TTok::Is;
            else if (U == u"NULL")
                T.Kind = TTok::Null;
            else
                T.Kind = TTok::Ident;
        } else {
            Fail(S, I, QStringLiteral("unexpected character '%1'").arg(C));
        }
        Out.push_back(T);
    }
    TToken End;
    End.Pos = N;
    Out.push_back(End);
    return Out;
}

// False, True and Unknown; Unknown comes only from a comparison with a null side.
enum class TTri { False, True, Unknown };

TTri Not(TTri V)
{
    // Unknown stays Unknown under NOT, so NOT (x = 5) also rejects records where x is null.
    return V == TTri::Unknown ? V : (V == TTri::True ? TTri::False : TTri::True);
}
} // namespace

struct TFilterExpr::TNode {
    enum class TKind { And, Or, Not, Compare, IsNull } Kind;
    // And / Or: every term of a chain in one node, so that a long chain ("A AND B AND ...") adds no depth
    // to the tree; only parentheses and NOT nest, and the parser bounds those. Not: the one term.
    std::vector<std::unique_ptr<TNode>> Terms;
    // Compare / IsNull operands.
    struct TOperand {
        bool IsField = false;
        QString Name; // field name, or literal text
        bool IsNumber = false;
        // Position of the field in the record's values, -1 until Bind resolves it.
        int Field = -1;
        // Filled by Bind for a literal; until then it holds the default value.
        TValue Literal;
    } A, B;
    QString Op;
    bool Negated = false; // IS NOT NULL

    TTri Eval(const TRecord &Rec) const
    {
        switch (Kind) {
        case TKind::And: {
            // False wins, then Unknown.
            TTri Result = TTri::True;
            for (const auto &T : Terms) {
                const TTri V = T->Eval(Rec);
                if (V == TTri::False)
                    return V;
                if (V == TTri::Unknown)
                    Result = V;
            }
            return Result;
        }
        case TKind::Or: {
            // True wins, then Unknown.
            TTri Result = TTri::False;
            for (const auto &T : Terms) {
                const TTri V = T->Eval(Rec);
                if (V == TTri::True)
                    return V;
                if (V == TTri::Unknown)
                    Result = V;
            }
            return Result;
        }
        case TKind::Not:
            return tablestore::Not(Terms.front()->Eval(Rec));
        case TKind::IsNull: {
            const bool Null = Value(A, Rec).index() == 0;
            // IS NULL on a null gives true != false, so True; IS NOT NULL on a null gives true !=
            // true, so False; this node is never Unknown.
            return (Null != Negated) ? TTri::True : TTri::False;
        }
        case TKind::Compare: {
            const TValue &VA = Value(A, Rec);
            const TValue &VB = Value(B, Rec);
            // A null on either side makes the comparison Unknown, so "x <> 5" rejects records
            // whose x is null.
            if (VA.index() == 0 || VB.index() == 0)
                return TTri::Unknown;
            // CompareValues gives a sign that each operator reads; the last branch is ">=", the
            // only operator text left from the tokenizer.
            const int C = CompareValues(VA, VB);
            bool R = false;
            if (Op == u"=")
                R = C == 0;
            else if (Op == u"<>")
                R = C != 0;
            else if (Op == u"<")
                R = C < 0;
            else if (Op == u">")
                R = C > 0;
            else if (Op == u"<=")
                R = C <= 0;
            else
                R = C >= 0;
            return R ? TTri::True : TTri::False;
        }
        }
        return TTri::Unknown;
    }

    // Needs Bind first: an unbound field operand still holds Field -1.
    static const TValue &Value(const TOperand &O, const TRecord &Rec)
    {
        return O.IsField ? Rec.Values[static_cast<size_t>(O.Field)] : O.Literal;
    }

    // Binds children first, then the operands of this node; it can be called again for other
    // fields because each field position is looked up afresh.
    void Bind(const std::vector<TFieldDef> &Fields)
    {
        for (const auto &T : Terms)
            T->Bind(Fields);
        if (Kind != TKind::Compare && Kind != TKind::IsNull)
            return;
        auto Resolve = [&](TOperand &O) {
            if (!O.IsField)
                return;
            // Reset so that a second Bind never keeps a position from the fields of the previous
            // data.
            O.Field = -1;
            for (size_t I = 0; I < Fields.size(); ++I) {
                // The first field whose name matches in any letter case wins.
                if (Fields[I].Name.compare(O.Name, Qt::CaseInsensitive) == 0) {
                    O.Field = static_cast<int>(I);
                    break;
                }
            }
            if (O.Field < 0)
                throw EDatabaseError(QStringLiteral("Filter expression: field '%1' not found").arg(O.Name));
        };
        Resolve(A);
        if (Kind == TKind::IsNull)
            return;
        Resolve(B);
        // A literal takes the type of the field it is compared with, so that '5' = an integer field works.
        auto Convert = [&](TOperand &Lit, const TOperand &Other) {
            if (Lit.IsField)
                return;
            if (Other.IsField) {
                TFieldDef Def = Fields[static_cast<size_t>(Other.Field)];
                // Without this, a literal longer than a sized field could be cut to fit and then
                // equal a stored value it does not match.
                Def.Size = 0; // compare the literal whole: a longer literal simply matches nothing
                Lit.Literal = TextToValue(Def, Lit.Name, false);
            } else if (Lit.IsNumber) {
                Lit.Literal = QLocale::c().toDouble(Lit.Name);
            } else {
                Lit.Literal = Lit.Name;
            }
        };
        // Run both ways round, so the literal side is converted whichever side it stands on; a
        // field-to-field comparison converts nothing.
        Convert(A, B);
        Convert(B, A);
    }
};

namespace
{
// Grammar: Or = And {OR And}; And = Not {AND Not}; Not = NOT Not | Primary; Primary = "(" Or ")" |
// operand IS [NOT] NULL | operand op operand.
class TParser
{
public:
    using TNode = TFilterExpr::TNode;
    TParser(const QString &Text) : FText(Text), FToks(Tokenize(Text)) {}

    std::unique_ptr<TNode> Run()
    {
        if (Peek().Kind == TTok::End)
            Fail(FText, 0, QStringLiteral("empty expression"));
        auto N = ParseOr();
        if (Peek().Kind != TTok::End)
            Fail(FText, Peek().Pos, QStringLiteral("unexpected '%1'").arg(Peek().Text));
        return N;
    }

private:
    const TToken &Peek() const { return FToks[FPos]; }
    // Never moves past the last (End) token, so taking again at the end keeps returning End
    // instead of reading past the vector.
    const TToken &Take() { return FToks[FPos < FToks.size() - 1 ? FPos++ : FPos]; }

    // A chain of terms joined by one operator, read iteratively into one node.
    template <typename TParseTerm>
    std::unique_ptr<TNode> Chain(TNode::TKind Kind, TTok Joiner, TParseTerm ParseTerm)
    {
        // A single term is returned as it is, with no one-term And or Or node around it.
        auto First = ParseTerm();
        if (Peek().Kind != Joiner)
            return First;
        auto N = std::make_unique<TNode>();
        N->Kind = Kind;
        N->Terms.push_back(std::move(First));
        while (Peek().Kind == Joiner) {
            Take();
            N->Terms.push_back(ParseTerm());
        }
        return N;
    }

    std::unique_ptr<TNode> ParseOr()
    {
        return Chain(TNode::TKind::Or, TTok::Or, [this] { return ParseAnd(); });
    }

    std::unique_ptr<TNode> ParseAnd()
    {
        return Chain(TNode::TKind::And, TTok::And, [this] { return ParseNot(); });
    }

    std::unique_ptr<TNode> ParseNot()
    {
        if (Peek().Kind == TTok::Not) {
            Take();
            // NOT and parentheses share one depth counter, so nesting in any mix stops at 200
            // levels before recursion can exhaust the stack.
            if (++FDepth > 200)
                Fail(FText, Peek().Pos, QStringLiteral("expression nested too deeply"));
            auto N = std::make_unique<TNode>();
            N->Kind = TNode::TKind::Not;
            N->Terms.push_back(ParseNot());
            --FDepth;
            return N;
        }
        return ParsePrimary();
    }

    TNode::TOperand ParseOperand()
    {
        const TToken &T = Take();
        TNode::TOperand O;
        switch (T.Kind) {
        case TTok::Ident:
            O.IsField = true;
            O.Name = T.Text;
            break;
        case TTok::String:
            O.Name = T.Text;
            break;
        case TTok::Number: {
            bool Ok = false;
            // Checked here with the C locale, so '.' is the only decimal mark and "1.2.3" fails as
            // a bad number; Bind converts the text again.
            QLocale::c().toDouble(T.Text, &Ok);
            if (!Ok)
                Fail(FText, T.Pos, QStringLiteral("bad number '%1'").arg(T.Text));
            O.Name = T.Text;
            O.IsNumber = true;
            break;
        }
        default:
            Fail(FText, T.Pos,
                 T.Kind == TTok::End
                     ? QStringLiteral("unexpected end")
                     : QStringLiteral("a field name or a value expected, found '%1'").arg(T.Text));
        }
        return O;
    }

    std::unique_ptr<TNode> ParsePrimary()
    {
        if (Peek().Kind == TTok::LParen) {
            const int Pos = Take().Pos;
            if (++FDepth > 200)
                Fail(FText, Pos, QStringLiteral("expression nested too deeply"));
            auto N = ParseOr();
            --FDepth;
            if (Peek().Kind != TTok::RParen)
                Fail(FText, Peek().Pos, QStringLiteral("')' expected"));
            Take();
            return N;
        }
        auto N = std::make_unique<TNode>();
        N->A = ParseOperand();
        if (Peek().Kind == TTok::Is) {
            Take();
            // A literal before IS is rejected: '5' IS NULL fails.
            if (!N->A.IsField)
                Fail(FText, Peek().Pos, QStringLiteral("IS NULL needs a field"));
            N->Kind = TNode::TKind::IsNull;
            if (Peek().Kind == TTok::Not) {
                Take();
                N->Negated = true;
            }
            if (Peek().Kind != TTok::Null)
                Fail(FText, Peek().Pos, QStringLiteral("NULL expected"));
            Take();
            return N;
        }
        if (Peek().Kind != TTok::Op)
            Fail(FText, Peek().Pos, QStringLiteral("a comparison expected"));
        N->Kind = TNode::TKind::Compare;
        N->Op = Take().Text;
        N->B = ParseOperand();
        // Two literals are rejected: '1' = '1' fails, because Bind takes its types from a field.
        if (!N->A.IsField && !N->B.IsField)
            Fail(FText, Peek().Pos, QStringLiteral("a comparison needs at least one field"));
        return N;
    }

    QString FText;
    std::vector<TToken> FToks;
    size_t FPos = 0;
    int FDepth = 0;
};
} // namespace

std::unique_ptr<TFilterExpr> TFilterExpr::Parse(const QString &Text)
{
    // The tree comes back unbound; Bind must follow before Accepts.
    std::unique_ptr<TFilterExpr> E(new TFilterExpr);
    E->FRoot = TParser(Text).Run();
    return E;
}

TFilterExpr::~TFilterExpr() = default;

void TFilterExpr::Bind(const std::vector<TFieldDef> &Fields)
{
    // Cleared first, so a Bind that raises for an unknown field leaves the expression marked
    // unbound.
    FBound = false;
    FRoot->Bind(Fields);
    FBound = true;
}

bool TFilterExpr::Accepts(const TRecord &Rec) const
{
    // False and Unknown both reject the record.
    return FRoot->Eval(Rec) == TTri::True;
}

} // namespace tablestore
