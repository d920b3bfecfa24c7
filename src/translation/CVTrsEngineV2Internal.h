#pragma once

// Helpers shared by the engine's source files.

#include "storage/DSClientDataSet.h"

#include <QString>

namespace trsengine
{

inline const QString fText = QStringLiteral("Text");
inline const QString fTextRO = QStringLiteral("TextRO");
inline const QString fVarName = QStringLiteral("VarName");
inline const QString fUntranslated = QStringLiteral("Untranslated");
inline const QString fUnused = QStringLiteral("Unused");
inline const QString fOrigin = QStringLiteral("Origin");
inline const QString fReports = QStringLiteral("Reports");
inline const QString fRomana = QStringLiteral("Romana");
inline const QString fTranslated = QStringLiteral("Translated");

// The text without the characters of code 32 or less at both ends; ALead and ATrail receive how many
// were removed at each end.
inline QString TrimCtl(const QString &AText, int &ALead, int &ATrail)
{
    qsizetype B = 0;
    qsizetype E = AText.size();
    while (B < E && AText.at(B).unicode() <= 32)
        ++B;
    while (E > B && AText.at(E - 1).unicode() <= 32)
        --E;
    ALead = static_cast<int>(B);
    ATrail = static_cast<int>(AText.size() - E);
    return (B == 0 && E == AText.size()) ? AText : AText.mid(B, E - B);
}

inline QString TrimCtl(const QString &AText)
{
    int L = 0;
    int T = 0;
    return TrimCtl(AText, L, T);
}

// A sub path written with "\" as the native relative path (ending with the native delimiter).
inline QString NativeSubPath(const QString &ASubPath)
{
    QString S = ASubPath;
    S.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return S;
}

} // namespace trsengine
