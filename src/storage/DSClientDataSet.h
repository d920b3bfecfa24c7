#pragma once
// TDSClientDataSet: the table class of every local table. It adds to the table store the memory of
// where the table came from in the folder cache, indexed locates, patient loading and saving, the list
// of the indexes it was given, and a few record-position helpers.

#include "storage/TableStore.h"

#include <functional>

class TFolderCache;

struct TDSClientDataSet_AddIndex {
    QString Name;
    QString Fields;
    TIndexOptions Options;
    QString DescFields;
    QString CaseInsFields;
    qint32 GroupingLevel = 0;
};

// Module-level setting: string values keep their trailing blanks. Starts true and is never changed.
extern bool GDSClientDataSetDisableStringTrim;

class TDSClientDataSet : public TClientDataSet
{
public:
    TDSClientDataSet();
    ~TDSClientDataSet() override;

    // Marks a table whose file is kept enciphered; nothing in the system sets it.
    bool swCriptat = false;

    // Where the folder cache last loaded the table from. Date: days since 1899-12-30 (0 = none).
    double Cache_FileDate() const { return FCache_FileDate; }
    const QString &Cache_SubPath() const { return FCache_SubPath; }
    const QString &Cache_FileName() const { return FCache_FileName; }
    // Written by the folder cache only.
    void SetCacheInfo(double FileDate, const QString &SubPath, const QString &FileName);
    void SetCache_FileDate(double FileDate) { FCache_FileDate = FileDate; }
    void SetCache_SubPath(const QString &SubPath) { FCache_SubPath = SubPath; }
    void SetCache_FileName(const QString &FileName) { FCache_FileName = FileName; }

    // On the fields of the current order: the indexed search (FindKey), options not applied; else a scan.
    bool Locate(const QString &KeyFields, const QVariant &KeyValues, TLocateOptions Options) override;

    void DS_AddIndex(const QString &Name, const QString &Fields, TIndexOptions Options,
                     const QString &DescFields = QString(), const QString &CaseInsFields = QString(),
                     qint32 GroupingLevel = 0);
    // The first recorded index named exactly Name; a record with an empty Name when there is none.
    TDSClientDataSet_AddIndex DSClientDataSet_AddIndex(const QString &Name) const;
    const std::vector<TDSClientDataSet_AddIndex> &AddedIndexes() const { return FDSClientDataSet_AddIndex; }

    void ClearTableInfo();
    bool AreNumeSiData(const QString &FileName, double FileDate) const;

    // Six attempts with one-second pauses; the final error names the file.
    void LoadFromFileMsgPlus(const QString &FileName);
    // Saves into memory, then writes the file (atomically); one retry after two seconds.
    void SaveToFileByStream(const QString &FileName, TDataPacketFormat Format = dfBinary);

    int RecNoFromEnd() const;
    bool IsOnFirstRec() const;
    bool IsOnLastRec() const;
    void AppendEmptyRec();
    void InsertEmptyRec();
    // Current record number - 1; -1 when closed. Writing moves there (ignored when closed).
    int RecordIndex() const;
    void SetRecordIndex(int Index);

    // The pause of the patient file operations (milliseconds). Tests replace it; returns the previous one.
    using TPauseFunc = std::function<void(int)>;
    static TPauseFunc SetPauseFunc(TPauseFunc Pause);
    static void Pause(int Milliseconds);

protected:
    void CloseCursor() override;
    int GetRecordCount() const override;

private:
    friend class TFolderCache;

    double FCache_FileDate = 0;
    QString FCache_SubPath;
    QString FCache_FileName;
    std::vector<TDSClientDataSet_AddIndex> FDSClientDataSet_AddIndex;
};
