/*
 * Test helpers write translation tables in the engine's own column layout to files, count matching
 * records in a table, and give each test a fixture with its own temporary folders. SetUp makes the
 * "Translation/" and "Data/" folders under a fresh temporary directory. It also swaps the dataset
 * pause function for one that only counts calls in FPauses. TearDown frees the translation engine
 * and then puts the previous pause function back.
 */
#pragma once

// Shared set-up of the engine tests: translation tables written to a temporary folder, and no pauses in
// the patient file operations.

#include "QStringPrinter.h"
#include "storage/DSClientDataSet.h"
#include "translation/CVTrsEngineV2.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

struct TTrsRow {
    QString Text;
    QString TextRO;
    QString VarName;
    QString Unused;
    QString Origin;
};

// Builds a table with the engine's column set and appends one record per row. Empty VarName,
// Unused and Origin values are left unset rather than written as empty strings. It then creates
// the target's folder and saves the table there.
inline void WriteTrsTable(const QString &AFileName, const std::vector<TTrsRow> &ARows)
{
    TDSClientDataSet T;
    TCVTrsEngineV2::CreazaTabelTraducere(T);
    for (const TTrsRow &R : ARows) {
        T.Append();
        T.FieldByName(QStringLiteral("Text"))->SetAsString(R.Text);
        T.FieldByName(QStringLiteral("TextRO"))->SetAsString(R.TextRO);
        if (!R.VarName.isEmpty())
            T.FieldByName(QStringLiteral("VarName"))->SetAsString(R.VarName);
        if (!R.Unused.isEmpty())
            T.FieldByName(QStringLiteral("Unused"))->SetAsString(R.Unused);
        if (!R.Origin.isEmpty())
            T.FieldByName(QStringLiteral("Origin"))->SetAsString(R.Origin);
        T.Post();
    }
    QDir().mkpath(QFileInfo(AFileName).absolutePath());
    T.SaveToFile(AFileName);
}

// Counts the record whose TextRO (or, with AVarName, whose VarName) is AKey, in a table's stored order.
inline int CountRows(TDSClientDataSet *ATable, const QString &AField, const QString &AKey)
{
    // An absent or inactive table counts 0.
    if (!ATable || !ATable->Active())
        return 0;
    TDSClientDataSet Walk;
    // Walks a cloned cursor rather than ATable itself, so ATable's current record is not moved by
    // the count.
    Walk.CloneCursor(ATable, true);
    int N = 0;
    for (Walk.First(); !Walk.Eof(); Walk.Next())
        N += Walk.FieldByName(AField)->AsString() == AKey ? 1 : 0;
    return N;
}

class TrsEngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FStd = FDir.filePath(QStringLiteral("Translation")) + QLatin1Char('/');
        FData = FDir.filePath(QStringLiteral("Data")) + QLatin1Char('/');
        QDir().mkpath(FStd);
        QDir().mkpath(FData);
        FOldPause = TDSClientDataSet::SetPauseFunc([this](int) { ++FPauses; });
    }
    void TearDown() override
    {
        FreeTrsEngine();
        TDSClientDataSet::SetPauseFunc(FOldPause);
    }
    QString StdFile(const QString &ALang) const { return FStd + ALang + QStringLiteral(".cds"); }

    QTemporaryDir FDir;
    QString FStd;
    QString FData;
    int FPauses = 0;
    TDSClientDataSet::TPauseFunc FOldPause;
};
