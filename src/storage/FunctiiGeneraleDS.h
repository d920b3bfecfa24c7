#pragma once

// Routines that change the structure of a local table while keeping its records, copy a table, append
// records from one table to another, and post so that a failure names the table's file.
//
// A structure change copies the table into a temporary one, recreates the table from the new field
// definitions with change logging off (it stays off) and appends the records back, value by value; a value
// that does not fit its new field is left empty. Each returns false, without touching the table, when there
// is nothing to do.

#include "storage/TableStore.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// The text of the table store's key-violation error; DS_PostWithFileName passes it on as a plain error.
extern const QString DS_KeyViolation;

// Target receives Source's structure, records and change state (through the table file format). When Source
// logs changes, Target's log is merged. Target keeps its change-logging setting if it was open, else logs.
void DS_CopyData(TClientDataSet &Target, TClientDataSet &Source);

// Adds a field after AfterFieldName (letter case ignored; appended last when there is no such field). Size
// is used when greater than 0. Records are put back in the order of OrderByFieldNames (";"-separated; empty:
// stored order); the new field takes DefaultValue when SetDefault, else stays empty.
bool DS_AddField(TClientDataSet &DataSet, const QString &NewFieldName, TFieldType DataType, int Size,
                 const QString &AfterFieldName, const QVariant &DefaultValue, bool SetDefault,
                 const QString &OrderByFieldNames);
bool DS_RenameField(TClientDataSet &DataSet, const QString &OldFieldName, const QString &NewFieldName);
bool DS_ChangeFieldSize(TClientDataSet &DataSet, const QString &FieldName, int NewSize);
// Fields of FieldNames (letter case ignored) whose type differs get NewType, and NewSize when that is 1 or
// more. With a CodePage other than 0, 8-bit string values becoming wide strings are decoded with it.
bool DS_ChangeFieldsType(TClientDataSet &DataSet, const QStringList &FieldNames, TFieldType NewType,
                         int CodePage, int NewSize);
bool DS_DeleteField(TClientDataSet &DataSet, const QString &FieldName);

// Appends every record of Source (from its first) to Target with DS_AppendRecord.
void DS_AppendAllRecords(TClientDataSet &Source, TClientDataSet &Target);
// Appends one record to Target: fields named as in Source take Source's current values, then each pair of
// Overrides (name, value, name, value, ...; an odd last element is ignored) is assigned; an unknown name
// raises. Posts the record; on an error the append is cancelled.
void DS_AppendRecord(TClientDataSet &Source, TClientDataSet &Target, const QVariantList &Overrides = {});

// Posts a pending edit or insert. A failure is raised again as "<Cache_FileName>: <message>" for a
// TDSClientDataSet that knows its file; otherwise a key violation becomes a plain error and anything else
// passes unchanged.
void DS_PostWithFileName(TClientDataSet &DataSet);
