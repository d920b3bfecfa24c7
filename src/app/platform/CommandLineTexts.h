#pragma once

// The command line's texts (--help, the options, the parser's own messages) in the language the
// window would speak: the language of Lang.ini in the data folder, else the machine's, else
// English, looked up in the same translation tables. Texts are Romanian at source; without a table
// they stay Romanian, as the window's do.

#include <QString>

#include <memory>

class QTranslator;
class TCVTrsEngineV2;

class TCommandLineTexts
{
public:
    // translationDir and dataDir as the terminal's options give them (empty: the defaults).
    TCommandLineTexts(const QString &translationDir, const QString &dataDir);
    ~TCommandLineTexts();
    TCommandLineTexts(const TCommandLineTexts &) = delete;
    TCommandLineTexts &operator=(const TCommandLineTexts &) = delete;

    // The text in the chosen language; the Romanian text when no table holds it.
    QString operator()(const QString &romanian) const;
    // The ASCII name of the chosen language; empty when no table was found.
    QString Language() const;

    // Lets QCommandLineParser's own words ("Usage:", "Options:", its help and version options,
    // its error messages) speak the same language, while this object lives.
    void InstallForParser();

    // The text broken into lines of at most width characters at its blanks (a longer word keeps
    // a line of its own), for the help's paragraphs, which the parser prints as they are.
    static QString Wrapped(const QString &text, int width = 79);

    // The folders the terminal uses when no option names them.
    static QString DefaultTranslationDir();
    static QString DefaultDataDir();

private:
    // The table is read at the first text asked for: a start that prints nothing pays nothing.
    void Load() const;

    QString FTrsPath;
    QString FDataPath;
    mutable bool FLoaded = false;
    mutable std::unique_ptr<TCVTrsEngineV2> FEngine;
    mutable QString FLanguage;
    std::unique_ptr<QTranslator> FParserTexts;
};
