/*
 * Gives the command line its texts in the window's language. The two folders are resolved at
 * construction. The language and its table are read lazily, at the first text or Language() asked
 * for, and each Romanian text is then answered through that table, or unchanged when there is
 * none. InstallForParser adds a QTranslator that maps QCommandLineParser's English words to their
 * Romanian sources and passes them through the same lookup.
 */
#include "app/platform/CommandLineTexts.h"

#include "storage/Exceptions.h"
#include "storage/FunctiiGenerale.h"
#include "translation/CVTrsEngineV2.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTranslator>

#include <cstring>
#include <iterator>

namespace
{

// Cleans the path and ends it with exactly one slash, so file names can be appended directly:
// "a//b" gives "a/b/".
QString withSeparator(const QString &path)
{
    QString p = QDir::cleanPath(path);
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

// QCommandLineParser's English words and their Romanian source in our tables.
struct ParserText {
    const char *qt;
    const char *ro;
};
constexpr ParserText kParserTexts[] = {
    {"Usage: %1", "Utilizare: %1"},
    {"[options]", "[opțiuni]"},
    {"Options:", "Opțiuni:"},
    {"Arguments:", "Argumente:"},
    {"Displays help on commandline options.", "Afișează ajutorul despre opțiunile liniei de comandă."},
    {"Displays help including Qt specific options.", "Afișează ajutorul, inclusiv opțiunile proprii Qt."},
    {"Displays version information.", "Afișează versiunea."},
    {"Unknown option '%1'.", "Opțiune necunoscută: „%1”."},
    {"Unknown options: %1.", "Opțiuni necunoscute: %1."},
    {"Missing value after '%1'.", "Lipsește valoarea după „%1”."},
    {"Unexpected value after '%1'.", "Valoare neașteptată după „%1”."},
};

class TParserTranslator : public QTranslator
{
public:
    explicit TParserTranslator(const TCommandLineTexts &texts) : FTexts(texts) {}

    // Answers only in the QCommandLineParser context and only for the English texts listed above;
    // an empty result leaves Qt with the text it already has.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (!context || !sourceText || std::strcmp(context, "QCommandLineParser") != 0)
            return QString();
        for (const ParserText &t : kParserTexts)
            if (std::strcmp(t.qt, sourceText) == 0)
                return FTexts(QString::fromUtf8(t.ro));
        return QString();
    }
    // Reports itself as non-empty, so the application consults it even though it loads no file.
    bool isEmpty() const override { return false; }

private:
    // Refers to the owning TCommandLineTexts, whose destructor removes this translator before it
    // is freed.
    const TCommandLineTexts &FTexts;
};

} // namespace

TCommandLineTexts::TCommandLineTexts(const QString &translationDir, const QString &dataDir)
    // A folder option that names no folder is refused after parsing, in the default tables' words.
    : FTrsPath(withSeparator(translationDir.isEmpty() || !QFileInfo(translationDir).isDir()
                                 ? DefaultTranslationDir()
                                 : translationDir)),
      FDataPath(withSeparator(dataDir.isEmpty() ? DefaultDataDir() : dataDir))
{
}

void TCommandLineTexts::Load() const
{
    if (FLoaded)
        return;
    // Set before the work, so a failed or empty load is never retried: later texts stay Romanian
    // and Language() stays empty.
    FLoaded = true;
    // The window's choice: Lang.ini, else the machine's language; English when no table holds it.
    QStringList languages;
    GetTrsLanguages(FTrsPath, languages);
    if (languages.isEmpty())
        return;
    try {
        QString ascii = ReadLangFromIni(FDataPath, true);
        if (!languages.contains(LangToUnicodeName(ascii)))
            ascii = QStringLiteral("English");
        FEngine = std::make_unique<TCVTrsEngineV2>(FTrsPath, ascii);
        FLanguage = ascii;
    } catch (const Exception &) {
        // An unreadable table: the Romanian texts, as the window would show.
        FEngine.reset();
    }
}

TCommandLineTexts::~TCommandLineTexts()
{
    // Removed before the unique_ptr frees it, because the application keeps a pointer to it.
    if (FParserTexts)
        QCoreApplication::removeTranslator(FParserTexts.get());
}

QString TCommandLineTexts::operator()(const QString &romanian) const
{
    Load();
    return FEngine ? FEngine->TranslateAnyText(romanian) : romanian;
}

QString TCommandLineTexts::Language() const
{
    Load();
    return FLanguage;
}

void TCommandLineTexts::InstallForParser()
{
    if (FParserTexts)
        return;
    FParserTexts = std::make_unique<TParserTranslator>(*this);
    QCoreApplication::installTranslator(FParserTexts.get());
}

QString TCommandLineTexts::Wrapped(const QString &text, int width)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Starts a new line when the word would go past width; a word on an empty line is taken
        // whatever its length. With width 5, "aa bb cc" gives "aa bb" (2+1+2 = 5 fits) and then
        // "cc".
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join(QLatin1Char('\n'));
}

QString TCommandLineTexts::DefaultTranslationDir()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Translation");
}

QString TCommandLineTexts::DefaultDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/CVVelkan_Pardix");
}
