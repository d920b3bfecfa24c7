// trspot: writes the translation template (translations/plant-terminal.pot), every text the terminal,
// its command line and the demo server can show, in Romanian:
//   - the entries of the message and field-name catalogues (msgctxt = the entry's name);
//   - the design texts of the main window, read from the real window as form translation reads them;
//   - the command line's texts (--help, the parser's words and the terminal's own messages);
//   - the demo server's messages and the names of its demo data.
// References name what shows the text: a control of the window ("TMainForm.btnOK"), the catalogue entry
// a control shows instead of its design text, a source file for the command line and the server.
// Texts with %1 ... %9 are qt-format; catalogue entries with C placeholders (%s, %d ...) c-format.
//
// Usage: trspot SOURCE_DIR OUT.pot

#include "DemoData.h"
#include "PlantTexts.h"
#include "app/MainForm.h"
#include "app/platform/QtTrsComponent.h"
#include "translation/CVTrsFieldNameV2.h"
#include "translation/CVTrsStringsV2.h"

#include <QApplication>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gettext-po.h>

#include <cstdio>
#include <vector>

namespace
{

struct TMessage {
    QString Context;
    QString Id;
    QStringList References;
    bool QtFormat = false;
    bool CFormat = false;
};

// Controls whose text the window sets from a catalogue entry once it runs: the translator edits the
// entry, so the design text's reference leads there and the entry's leads to the control.
struct TShownEntry {
    const char *Control;
    const char *Entries[2];
};
constexpr TShownEntry ShownEntries[] = {
    {"sbtnStartSoftwareScanner", {"rsScaneaza", "rsStop"}},
    {"btnSetariAdmin", {"rsSetari", "rsSchimbaParola"}},
    {"btnInregProdFinit_Locatie", {"rsLocatiePrestabilita", nullptr}},
};

const QString FormName = QStringLiteral("TMainForm");

bool HasLetter(const QString &S)
{
    for (const QChar C : S) {
        if (C.isLetter())
            return true;
    }
    return false;
}

bool HasNumberedPlaceholder(const QString &S)
{
    static const QRegularExpression Re(QStringLiteral("%[1-9](?![0-9])"));
    return Re.match(S).hasMatch();
}

bool HasCPlaceholder(const QString &S)
{
    // As the catalogue's Format fills them.
    static const QRegularExpression Re(QStringLiteral("%[-+ #0-9.]*[a-zA-Z]"));
    QString Plain = S;
    Plain.remove(QStringLiteral("%%"));
    return Re.match(Plain).hasMatch();
}

class TTemplate
{
public:
    void AddEntry(const QString &Name, const QString &Default)
    {
        if (FEntryIndex.contains(Name))
            return; // one message an entry name
        TMessage M;
        M.Context = Name;
        M.Id = Default;
        M.CFormat = HasCPlaceholder(Default);
        FEntryIndex.insert(Name, FMessages.size());
        FMessages.push_back(M);
    }

    void AddReferenceToEntry(const QString &Name, const QString &Reference)
    {
        const auto It = FEntryIndex.constFind(Name);
        if (It != FEntryIndex.cend())
            AddRef(FMessages[*It], Reference);
    }

    // A plain text, found by its trimmed Romanian wording.
    void AddText(const QString &Text, const QString &Reference)
    {
        const QString Id = Text.trimmed();
        if (!HasLetter(Id))
            return;
        const auto It = FTextIndex.constFind(Id);
        if (It != FTextIndex.cend()) {
            AddRef(FMessages[*It], Reference);
            return;
        }
        TMessage M;
        M.Id = Id;
        M.QtFormat = HasNumberedPlaceholder(Id);
        AddRef(M, Reference);
        FTextIndex.insert(Id, FMessages.size());
        FMessages.push_back(M);
    }

    const std::vector<TMessage> &Messages() const { return FMessages; }

private:
    static void AddRef(TMessage &M, const QString &Reference)
    {
        if (!Reference.isEmpty() && !M.References.contains(Reference))
            M.References << Reference;
    }

    std::vector<TMessage> FMessages;
    QHash<QString, qsizetype> FEntryIndex;
    QHash<QString, qsizetype> FTextIndex;
};

// The window's design texts, property by property as form translation visits them.
void AddWindowTexts(TTemplate &T)
{
    QTemporaryDir DataDir;
    QTemporaryDir TrsDir; // no table: the window keeps its Romanian texts
    TMainFormOptions Options;
    Options.DataDir = DataDir.path();
    Options.TranslationDir = TrsDir.path();
    TMainForm Window(Options);

    QMap<QString, QStringList> ShownBy; // control -> the entries it shows
    for (const TShownEntry &S : ShownEntries) {
        for (const char *E : S.Entries) {
            if (E) {
                ShownBy[QLatin1String(S.Control)] << QLatin1String(E);
                T.AddReferenceToEntry(QLatin1String(E), FormName + u'.' + QLatin1String(S.Control));
            }
        }
    }

    const auto Visit = [&](ITrsComponent &C) {
        if (C.ClassName() == QLatin1String("TForm") && C.Name() != Window.objectName())
            return;
        const QString Name = C.Name();
        const QStringList Entries = ShownBy.value(Name);
        for (const char *Prop : {"Caption", "Text", "Hint", "FieldLabel", "Title"}) {
            const QString P = QLatin1String(Prop);
            if (C.PropKind(P) != TTrsPropKind::Text)
                continue;
            const QString Value = C.GetTextProp(P);
            if (Entries.isEmpty() || P == u"Hint") {
                T.AddText(Value, FormName + u'.' + Name);
            } else {
                for (const QString &E : Entries)
                    T.AddText(Value, E);
            }
            // Caption and Text are one property: the first a class has.
            if (P == u"Caption")
                break;
        }
    };
    QtTrsComponent Form(&Window);
    Visit(Form);
    Form.ForEachComponent(Visit);
}

// The texts a source file hands to its translating call: CALL(QStringLiteral("..." "...")), and the
// Romanian column of a {"English", "Romanian"} table.
QStringList SourceTexts(const QString &Path, const QStringList &Calls, bool PairTable)
{
    QFile F(Path);
    if (!F.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + Path.toStdString());
    const QString Src = QString::fromUtf8(F.readAll());
    QStringList Result;
    // One C string literal, then any more separated by blanks.
    static const QString Literal = QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re");
    const auto Join = [](const QString &Literals) {
        const QRegularExpression Part(Literal);
        QString Text;
        for (auto It = Part.globalMatch(Literals); It.hasNext();)
            Text += It.next().captured(1);
        Text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
        Text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        Text.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        return Text;
    };
    for (const QString &Call : Calls) {
        const QRegularExpression Re(QStringLiteral("\\b") + QRegularExpression::escape(Call) +
                                    QStringLiteral(R"re(\(\s*QStringLiteral\(\s*()re") + Literal +
                                    QStringLiteral(R"re((?:\s*)re") + Literal +
                                    QStringLiteral(R"re()*)\s*\))re"));
        for (auto It = Re.globalMatch(Src); It.hasNext();)
            Result << Join(It.next().captured(1));
    }
    if (PairTable) {
        static const QRegularExpression Pair(QStringLiteral(R"re(\{\s*"(?:[^"\\]|\\.)*"\s*,\s*()re") +
                                             Literal + QStringLiteral(R"re()\s*\})re"));
        for (auto It = Pair.globalMatch(Src); It.hasNext();)
            Result << Join(It.next().captured(1));
    }
    return Result;
}

void XError(int, po_message_t, const char *, size_t, size_t, int, const char *Text)
{
    std::fprintf(stderr, "trspot: %s\n", Text);
}

void XError2(int, po_message_t, const char *, size_t, size_t, int, const char *Text1, po_message_t,
             const char *, size_t, size_t, int, const char *)
{
    std::fprintf(stderr, "trspot: %s\n", Text1);
}

po_xerror_handler Handler{XError, XError2};

void Write(const TTemplate &T, const QString &OutPath)
{
    po_file_t Po = po_file_create();
    po_message_iterator_t It = po_message_iterator(Po, nullptr);
    po_message_t Header = po_message_create();
    po_message_set_msgid(Header, "");
    po_message_set_msgstr(Header, "Project-Id-Version: PlantTerminal " PLANT_VERSION "\n"
                                  "Report-Msgid-Bugs-To: \n"
                                  "PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\n"
                                  "Last-Translator: FULL NAME <EMAIL@ADDRESS>\n"
                                  "Language-Team: LANGUAGE <LL@li.org>\n"
                                  "Language: \n"
                                  "MIME-Version: 1.0\n"
                                  "Content-Type: text/plain; charset=UTF-8\n"
                                  "Content-Transfer-Encoding: 8bit\n");
    po_message_set_comments(Header, "Texts of the plant terminal, its command line and its demo server.\n"
                                    "Generated by trspot (the build target update_pot): do not edit.\n");
    po_message_set_fuzzy(Header, 1);
    po_message_insert(It, Header);
    for (const TMessage &M : T.Messages()) {
        po_message_t P = po_message_create();
        if (!M.Context.isEmpty())
            po_message_set_msgctxt(P, M.Context.toUtf8().constData());
        po_message_set_msgid(P, M.Id.toUtf8().constData());
        po_message_set_msgstr(P, "");
        for (const QString &R : M.References)
            po_message_add_filepos(P, R.toUtf8().constData(), static_cast<size_t>(-1));
        if (M.QtFormat)
            po_message_set_format(P, "qt-format", 1);
        if (M.CFormat)
            po_message_set_format(P, "c-format", 1);
        po_message_insert(It, P);
    }
    po_message_iterator_free(It);
    const bool Ok = po_file_write(Po, QFile::encodeName(OutPath).constData(), &Handler) != nullptr;
    po_file_free(Po);
    if (!Ok)
        throw std::runtime_error("cannot write " + OutPath.toStdString());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("Usage: trspot SOURCE_DIR OUT.pot\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const QString Source = QString::fromLocal8Bit(argv[1]) + u'/';
    try {
        TTemplate T;
        for (const auto &E : TCVTrsStringsV2::Entries())
            T.AddEntry(E.Name, E.Default);
        for (const auto &E : TCVTrsFieldNameV2::Entries())
            T.AddEntry(E.Name, E.Default);
        AddWindowTexts(T);
        const struct {
            const char *File;
            QStringList Calls;
            bool PairTable;
        } CommandLine[] = {
            {"src/main.cpp", {QStringLiteral("tr"), QStringLiteral("words")}, false},
            {"src/app/platform/DemoTour.cpp", {QStringLiteral("translate")}, false},
            {"src/app/platform/CommandLineTexts.cpp", {}, true},
        };
        for (const auto &C : CommandLine) {
            for (const QString &Text : SourceTexts(Source + QLatin1String(C.File), C.Calls, C.PairTable))
                T.AddText(Text, QLatin1String(C.File));
        }
        for (const QString &Text : plantserver::allTexts())
            T.AddText(Text, QStringLiteral("tools/plant-server/PlantTexts.cpp"));
        for (const plantserver::DemoName &N : plantserver::demoNames())
            T.AddText(N.ro, QStringLiteral("tools/plant-server/DemoData.cpp"));
        Write(T, QString::fromLocal8Bit(argv[2]));
    } catch (const std::exception &E) {
        std::fprintf(stderr, "trspot: %s\n", E.what());
        return 1;
    }
    return 0;
}
