// The folder cache over a plain folder and over an archive container in that folder.
#include "storage/DSClientDataSet.h"
#include "storage/FolderCache.h"
#include "storage/FunctiiGenerale.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace
{

// The archive format version used both to write the test archives and to open them. The switch
// test writes one archive at version 2 to get a version mismatch.
constexpr quint8 Ver = 1;
// Container name relative to the cache folder. In archive mode, error messages start with this
// name instead of the folder path.
const QString ArchiveName = QStringLiteral("data.cv17b");

// Builds a saved table image with one wide-string column of size 40 per field name and one record
// per key. The first field holds the key and every other field holds the key plus "!", so keys
// {"a","b"} give rows a|a! and b|b!. The change log is merged so the image carries no pending
// changes.
QByteArray TableBytes(const QStringList &keys, const QStringList &fields = {"Key", "Val"})
{
    TDSClientDataSet t;
    for (const QString &f : fields)
        t.FieldDefs().Add(f, ftWideString, 40);
    t.CreateDataSet();
    for (const QString &k : keys) {
        QVariantList values{k};
        while (values.size() < fields.size())
            values << k + "!";
        t.AppendRecord(values);
    }
    t.MergeChangeLog();
    return t.SaveToBytes();
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    // Returns "<missing>" rather than empty bytes when the file cannot be opened, so a comparison
    // fails visibly instead of matching empty content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString &path, const QByteArray &data)
{
    // Parent folders are created first, so a name like "Lang/T.cds" can be written into the
    // freshly wiped temporary folder. A failing ASSERT_TRUE here returns only from this helper,
    // not from the calling test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

void SetFileTime(const QString &path, const QDateTime &time)
{
    // The modification time is set through an open handle. The tests use explicit times so that a
    // reload is caused by a one-minute date change rather than by timing.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
}

// Builds an archive file whose members are given as "sub\path\name" -> bytes.
void WriteArchive(const QString &path, const std::vector<std::pair<QString, QByteArray>> &members,
                  quint8 version = Ver)
{
    // Each member key is split at its last backslash: "Lang\\T.cds" gives sub path "Lang\\" and
    // name "T.cds". A key with no backslash gives cut 0, an empty sub path and the whole key as
    // the name.
    TArhivaCV a(version);
    for (const auto &[member, bytes] : members) {
        const qsizetype cut = member.lastIndexOf('\\') + 1;
        // QBuffer takes a non-const byte array, so each member's bytes are copied before being
        // streamed into the archive.
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        a.AddFile(buffer, member.left(cut), member.mid(cut), false);
    }
    a.CreateNewArchive(path);
}

// Records each container notification as "verb name", so a test can compare the exact sequence of
// opens and closes the cache reports. It is held through a shared pointer, so a test can drop it
// while the cache still exists.
struct RecordingManager : IGenericGestiuneContainere {
    QStringList events;
    void ContainerOpened(const QString &name) override { events << "opened " + name; }
    void ContainerClosed(const QString &name) override { events << "closed " + name; }
    void ContainerModified(const QString &name) override { events << "modified " + name; }
};

class FolderCacheTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Ends with "/" because the cache and the helpers append names directly to it.
    QString folder = dir.path() + "/";
    TDSClientDataSet::TPauseFunc oldPause;

    void SetUp() override
    {
        // SetPauseFunc returns the previous function. A no-op is installed for each test, and
        // TearDown puts the saved one back so later tests see the original.
        oldPause = TDSClientDataSet::SetPauseFunc([](int) {});
    }
    void TearDown() override { TDSClientDataSet::SetPauseFunc(oldPause); }

    std::unique_ptr<TFolderCache> Cache(bool withArchive)
    {
        // The third argument is the root folder, folder + "root/", which the local currency test
        // uses as the destination of its copy. With an archive, opening must return tefcNo and
        // leave it active; the message is printed if not.
        auto cache = std::make_unique<TFolderCache>(folder, "Trs", folder + "root/");
        if (withArchive) {
            QString message;
            EXPECT_EQ(cache->SetArhivaCVFile(ArchiveName, Ver, message), tefcNo) << message.toStdString();
            EXPECT_TRUE(cache->ArhivaCV_Active());
        }
        return cache;
    }
};

// --- opening tables -------------------------------------------------------------------------------------

TEST_F(FolderCacheTest, ATableIsLoadedOnceUntilItsFileDateChanges)
{
    // The same scenario runs once over loose files and once over an archive. The folder is wiped
    // each time, so each pass sees only its own source.
    for (bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive" : "folder");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QDateTime first(QDate(2024, 1, 2), QTime(3, 4, 5));
        if (archive) {
            WriteArchive(folder + ArchiveName, {{"Lang\\T.cds", TableBytes({"a", "b"})}});
        } else {
            WriteFile(folder + "Lang/T.cds", TableBytes({"a", "b"}));
            SetFileTime(folder + "Lang/T.cds", first);
        }
        auto cache = Cache(archive);
        TDSClientDataSet t;
        // In archive mode the name is asked for as "t.CDS", so a hit shows the archive lookup
        // ignores the case of the name.
        cache->OpenTable(t, "Lang\\", archive ? "t.CDS" : "T.cds", false);
        ASSERT_TRUE(t.Active());
        EXPECT_EQ(t.RecordCount(), 2);
        EXPECT_EQ(t.Cache_SubPath(), "Lang\\");
        // A loaded table carries its sub path and a non-zero file date. An unchanged date means
        // FileChangedFromLastOpen reports false.
        EXPECT_NE(t.Cache_FileDate(), 0);
        EXPECT_FALSE(cache->FileChangedFromLastOpen(t));

        t.AppendRecord({"unsaved", "x"}); // only in memory: a reload would drop it
        // The date is unchanged, so the open keeps the in-memory table: a count of 3 proves no
        // reload dropped the unsaved record.
        cache->OpenTable(t, "Lang\\", archive ? "t.CDS" : "T.cds", false);
        EXPECT_EQ(t.RecordCount(), 3);

        // A new date on the file: the next open reloads.
        if (archive) {
            // For the archive, the new content goes through a source file dated one minute later
            // and is added through the cache's own archive object, so the member's date differs
            // from the one the table recorded.
            const QString source = dir.filePath("T.cds");
            WriteFile(source, TableBytes({"c"}));
            SetFileTime(source, first.addSecs(60));
            QFile input(source);
            ASSERT_TRUE(input.open(QIODevice::ReadOnly));
            cache->ArhivaCV()->AddFile(input, "Lang\\", "T.cds", false);
        } else {
            WriteFile(folder + "Lang/T.cds", TableBytes({"c"}));
            SetFileTime(folder + "Lang/T.cds", first.addSecs(60));
        }
        EXPECT_TRUE(cache->FileChangedFromLastOpen(t));
        cache->OpenTable(t, "Lang\\", archive ? "t.CDS" : "T.cds", false);
        // The reload gives the single record "c". CacheCount stays 1 because the same entry is
        // refreshed rather than a second one being added.
        EXPECT_EQ(t.RecordCount(), 1);
        EXPECT_EQ(cache->CacheCount(), 1);
    }
}

TEST_F(FolderCacheTest, MissingTablesRaiseOrCloseAndRecordTheName)
{
    WriteArchive(folder + ArchiveName, {{"Other.cds", TableBytes({"x"})}});
    for (bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive" : "folder");
        auto cache = Cache(archive);
        TDSClientDataSet t;
        try {
            cache->OpenTable(t, "Sub\\", "Nope.cds", false);
            FAIL() << "no error";
        } catch (const Exception &e) {
            // Where the error says the file was looked for: in folder mode this is the folder plus
            // the bare name without the sub path; in archive mode it is the archive name, "/" and
            // the name.
            const QString where = archive ? ArchiveName + "/Nope.cds" : folder + "Nope.cds";
            EXPECT_EQ(e.message(), where + "\r\nFile not found!");
        }
        // The table is made active first, so the quiet open below is seen to close an already open
        // table.
        t.FieldDefs().Add("Key", ftWideString, 10);
        t.CreateDataSet();
        cache->OpenTable(t, "Nope.cds", true);
        EXPECT_FALSE(t.Active());
        EXPECT_EQ(t.Cache_FileDate(), 0);
        EXPECT_EQ(t.Cache_SubPath(), "");
        // The quiet open still records the name: the full path in folder mode, the bare name in
        // archive mode. Date and sub path are reset to 0 and empty.
        EXPECT_EQ(t.Cache_FileName(), archive ? QString("Nope.cds") : folder + "Nope.cds");
        // Unlike the quiet open, CreateCDSForTable raises for a missing file.
        EXPECT_THROW(cache->CreateCDSForTable("Nope.cds"), Exception);
    }
    // Folder mode: once the file appears in the root, ReOpenTable finds it by its bare name.
    auto cache = Cache(false);
    TDSClientDataSet t;
    // The name recorded by the failed quiet open is what lets ReOpenTable find the file once it
    // exists.
    cache->OpenTable(t, "Nope.cds", true);
    WriteFile(folder + "Nope.cds", TableBytes({"now"}));
    cache->ReOpenTable(t, false);
    ASSERT_TRUE(t.Active());
    EXPECT_EQ(t.FieldByName("Key")->AsString(), "now");
}

TEST_F(FolderCacheTest, AnOpenArchiveHidesTheFolder)
{
    // OnlyHere.cds exists only on disk, so the checks below show that an active archive hides
    // loose files.
    WriteFile(folder + "OnlyHere.cds", TableBytes({"f"}));
    WriteArchive(folder + ArchiveName,
                 {{"Lang\\Texte.cds", TableBytes({"t"})}, {"Root.cds", TableBytes({"r"})}});
    auto cache = Cache(true);
    TDSClientDataSet t;
    cache->OpenTable(t, "OnlyHere.cds", true);
    EXPECT_FALSE(t.Active());
    EXPECT_FALSE(cache->FileExists2("OnlyHere.cds"));
    // The one-argument form finds "Lang\\Texte.cds" from "texte": no extension, a different case
    // and no sub path. An explicit empty sub path searches only the archive root, so the next
    // check fails.
    EXPECT_TRUE(cache->TableExists("texte"));
    EXPECT_FALSE(cache->TableExists("", "Texte"));
    EXPECT_TRUE(cache->TableExists("Lang\\", "Texte"));
    // A slash-separated path is accepted where the archive itself stores backslashes.
    EXPECT_TRUE(cache->FileExistsInSubPath("Lang/Texte.cds"));
    EXPECT_THROW(cache->CreateCDSForTable("OnlyHere.cds"), Exception);
    const auto root = cache->CreateCDSForTable("Root.cds");
    ASSERT_TRUE(root->Active());
    EXPECT_EQ(root->Cache_FileName(), "Root.cds");
}

TEST_F(FolderCacheTest, ACorruptTableInTheArchiveDropsUnsavedChangesAndRecoversFromTheFile)
{
    WriteArchive(folder + ArchiveName, {{"Good.cds", TableBytes({"g"})}, {"Bad.cds", "not a table"}});
    auto cache = Cache(true);
    QByteArray unsaved = TableBytes({"u"});
    QBuffer buffer(&unsaved);
    buffer.open(QIODevice::ReadOnly);
    // Unsaved.cds goes only into the archive held in memory; nothing is written to disk.
    cache->SaveFile(buffer, "", "Unsaved.cds", false);
    ASSERT_TRUE(cache->FileExists2("Unsaved.cds"));

    TDSClientDataSet t;
    // A member that does not load as a table is not an error for the quiet open: the table stays
    // closed, its date is 0 and its name is kept.
    EXPECT_NO_THROW(cache->OpenTable(t, "Bad.cds", false));
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(t.Cache_FileDate(), 0);
    EXPECT_EQ(t.Cache_FileName(), "Bad.cds");

    // The next lookup finds the archive again in the cache folder (not in the current directory).
    TDSClientDataSet good;
    cache->OpenTable(good, "Good.cds", false);
    EXPECT_TRUE(good.Active());
    EXPECT_TRUE(cache->ArhivaCV_Active());
    // Unsaved.cds is gone, so the corrupt table caused the archive to be reloaded from disk and
    // the unsaved in-memory member was lost.
    EXPECT_FALSE(cache->FileExists2("Unsaved.cds"));
}

TEST_F(FolderCacheTest, AVanishedArchiveIsReplacedByAnotherGoodOneOrTheFolder)
{
    // otherArchive puts a second archive in the folder after the first vanishes, damageCheckSum
    // corrupts that second archive, and expectArchive is whether reads should then come from an
    // archive.
    struct Case {
        const char *what;
        bool otherArchive;
        bool damageCheckSum;
        bool expectArchive;
    };
    const std::vector<Case> cases = {
        {"another good archive", true, false, true},
        {"another archive with a wrong check sum", true, true, false},
        {"no other archive", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        WriteArchive(folder + ArchiveName, {{"T.cds", TableBytes({"first"})}});
        // A loose T.cds with different content makes the key read below show which source actually
        // served the table.
        WriteFile(folder + "T.cds", TableBytes({"folder"}));
        auto manager = std::make_shared<RecordingManager>();
        TFolderCache cache(folder, "Trs", QString(), manager);
        QString message;
        ASSERT_EQ(cache.SetArhivaCVFile(ArchiveName, Ver, message), tefcNo);
        // The open archive is deleted from disk while the cache still holds it.
        QFile::remove(folder + ArchiveName);
        if (c.otherArchive) {
            WriteArchive(folder + "other.cv17b", {{"T.cds", TableBytes({"second"})}});
            if (c.damageCheckSum) {
                QByteArray image = ReadFile(folder + "other.cv17b");
                // Flips the lowest bit of one byte of the replacement archive; this case expects
                // the cache to refuse that archive and fall back to the folder.
                image[6] = char(image[6] ^ 1);
                WriteFile(folder + "other.cv17b", image);
            }
        }
        TDSClientDataSet t;
        cache.OpenTable(t, "T.cds", false);
        ASSERT_TRUE(t.Active());
        EXPECT_EQ(cache.ArhivaCV_Active(), c.expectArchive);
        EXPECT_EQ(t.FieldByName("Key")->AsString(), c.expectArchive ? "second" : "folder");
        // The last notification is "opened Trs" when a replacement archive was taken and "closed
        // Trs" when the cache fell back to the folder.
        EXPECT_EQ(manager->events.last(), c.expectArchive ? "opened Trs" : "closed Trs");
    }
}

// --- the source switch ----------------------------------------------------------------------------------

TEST_F(FolderCacheTest, SetArhivaCVFileResultsAndNotifications)
{
    // This archive is written at version 2 while the cache asks for Ver, which gives tefcOther and
    // a message.
    WriteArchive(folder + "v2.cv17b", {{"a.txt", "a"}}, 2);
    WriteArchive(folder + ArchiveName, {{"a.txt", "a"}});
    struct Case {
        QString name;
        TTipEroareDeschidereArhivaCV result;
        QString message;
        bool archive;
    };
    // An empty name and a missing file both give tefcNo with an empty message and leave folder
    // mode. The version mismatch gives tefcOther. Only the real archive activates and is reported
    // by ArhivaCVFile.
    const std::vector<Case> cases = {
        {"", tefcNo, "", false},
        {"missing.cv17b", tefcNo, "", false},
        {"v2.cv17b", tefcOther, "Versiune de arhiva necunoscuta.", false},
        {ArchiveName, tefcNo, "", true},
    };
    auto manager = std::make_shared<RecordingManager>();
    {
        TFolderCache cache(folder, "Box", QString(), manager);
        for (const Case &c : cases) {
            // Starting from "stale" shows that every call overwrites the message, even when it has
            // nothing to say.
            QString message = "stale";
            EXPECT_EQ(cache.SetArhivaCVFile(c.name, Ver, message), c.result) << c.name.toStdString();
            EXPECT_EQ(message, c.message) << c.name.toStdString();
            EXPECT_EQ(cache.ArhivaCV_Active(), c.archive) << c.name.toStdString();
            EXPECT_EQ(cache.ArhivaCVFile(), c.archive ? c.name : QString());
        }
        // Each of the three cases that end in folder mode notifies a close, and the good archive
        // notifies one open.
        EXPECT_EQ(manager->events, QStringList({"closed Box", "closed Box", "closed Box", "opened Box"}));
        // A modified archive is saved when the cache goes away.
        QBuffer buffer;
        // After the write the buffer's position is at its end, yet "new" is read back below, so
        // the whole buffer content is stored. Leaving the scope destroys the cache, which writes
        // the modified archive back and notifies a close.
        buffer.open(QIODevice::ReadWrite);
        buffer.write("new");
        cache.SaveFile(buffer, "Sub\\", "b.txt", false);
    }
    EXPECT_EQ(manager->events.last(), "closed Box");
    TArhivaCV a(Ver);
    QString message;
    ASSERT_EQ(a.LoadFromFile(folder + ArchiveName, message), tefcNo);
    QByteArray out;
    EXPECT_TRUE(a.ExtractFile("Sub\\", "b.txt", out));
    EXPECT_EQ(out, "new");
}

TEST_F(FolderCacheTest, AManagerThatIsGoneIsNotCalled)
{
    WriteArchive(folder + ArchiveName, {{"a.txt", "a"}});
    auto manager = std::make_shared<RecordingManager>();
    auto cache = std::make_unique<TFolderCache>(folder, "Box", QString(), manager);
    QString message;
    cache->SetArhivaCVFile(ArchiveName, Ver, message);
    // The test's only owner of the manager is released before the cache, so the destructor must
    // not throw when it closes the archive.
    manager.reset();
    EXPECT_NO_THROW(cache.reset());
}

// --- files, strings and saving ---------------------------------------------------------------------------

TEST_F(FolderCacheTest, StringsAndFilesRoundTripInBothModes)
{
    // One empty archive serves the archive pass. That pass ends by saving the memory archive so
    // the written file reaches disk.
    WriteArchive(folder + ArchiveName, {});
    QDir().mkpath(folder + "Lang");
    for (bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive" : "folder");
        auto cache = Cache(archive);
        // A non-ASCII first line and an empty middle line check that the encoding and empty lines
        // survive the round trip.
        const QStringList lines = {"întâi", "", "third"};
        cache->SaveStrings(lines, "Lang\\", "notes.txt");
        QStringList back;
        cache->OpenStrings(back, "Lang/", "notes.txt");
        EXPECT_EQ(back, lines);
        QBuffer raw;
        // OpenFile leaves the stream at position 0. The stored bytes are a UTF-8 byte order mark
        // followed by every line ended with CR LF, including the last.
        cache->OpenFile(raw, "Lang/notes.txt");
        EXPECT_EQ(raw.pos(), 0);
        EXPECT_EQ(raw.data(), QByteArray("\xEF\xBB\xBF") + QString("întâi\r\n\r\nthird\r\n").toUtf8());
        if (!archive) {
            EXPECT_EQ(ReadFile(folder + "Lang/notes.txt"), raw.data()); // "\" became the folder separator
        }

        QBuffer missing;
        try {
            cache->OpenFile(missing, "Lang/", "none.txt");
            FAIL() << "no error";
        } catch (const Exception &e) {
            // The archive message joins the archive name, the sub path and the name with
            // backslashes. The folder message uses the folder plus the bare name.
            EXPECT_EQ(e.message(), (archive ? ArchiveName + "\\Lang\\none.txt" : folder + "none.txt") +
                                       "\r\nFile not found!");
        }
        EXPECT_NE(cache->GetFileDate("Lang\\", "notes.txt"), 0);
        // GetFileDate returns 0 rather than raising for a file that does not exist.
        EXPECT_EQ(cache->GetFileDate("Lang\\", "none.txt"), 0);
        if (archive)
            cache->ArhivaCV_SaveMemoryArchive();
    }
}

TEST_F(FolderCacheTest, SavingATableGoesWhereTheTableCameFrom)
{
    WriteFile(folder + "T.cds", TableBytes({"a"}));
    // An old date ensures the save below gives the file a newer date than the one the table
    // recorded.
    SetFileTime(folder + "T.cds", QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    auto cache = Cache(false);
    TDSClientDataSet t;
    cache->OpenTable(t, "T.cds", false);
    t.AppendRecord({"b", "b!"});
    cache->SaveTable(t);
    EXPECT_TRUE(cache->FileChangedFromLastOpen(t)); // the file's date moved, the table's did not
    TDSClientDataSet again;
    cache->OpenTable(again, "T.cds", false);
    EXPECT_EQ(again.RecordCount(), 2);

    // A table bound to a file the cache cannot find is not written.
    TDSClientDataSet orphan;
    // The quiet open of a missing file binds the table to a name the cache cannot find. SaveTable
    // without a name then writes nothing.
    cache->OpenTable(orphan, "Gone.cds", true);
    orphan.FieldDefs().Add("Key", ftWideString, 10);
    orphan.CreateDataSet();
    cache->SaveTable(orphan);
    EXPECT_FALSE(QFile::exists(folder + "Gone.cds"));

    // Saving under a name binds the table to it.
    cache->SaveTable(orphan, "", "Named.cds");
    EXPECT_TRUE(QFile::exists(folder + "Named.cds"));
    EXPECT_EQ(orphan.Cache_FileName(), "Named.cds");
}

TEST_F(FolderCacheTest, RenameAndDeleteDependOnTheMode)
{
    // The same file exists in the archive and on disk, so each mode's changes can be checked
    // separately. At the end, the reloaded archive still holds a.txt at index 0, because the
    // archive pass never saved its deletion.
    WriteArchive(folder + ArchiveName, {{"Sub\\a.txt", "a"}});
    WriteFile(folder + "Sub/a.txt", "a");
    WriteFile(folder + "Sub/taken.txt", "t");
    {
        auto cache = Cache(true);
        // In archive mode RenameFile returns false and leaves the member in place, while
        // DeleteFile below matches "A.TXT" regardless of case.
        EXPECT_FALSE(cache->RenameFile("Sub\\", "a.txt", "b.txt"));
        EXPECT_TRUE(cache->FileExistsInSubPath("Sub\\", "a.txt"));
        cache->DeleteFile("Sub\\", "A.TXT");
        EXPECT_FALSE(cache->FileExistsInSubPath("Sub\\", "a.txt"));
        cache->CloseWithoutSave(); // the deletion is not saved
        EXPECT_FALSE(cache->ArhivaCV_Active());
    }
    auto cache = Cache(false);
    // A rename onto an existing file fails in folder mode; a free target succeeds.
    EXPECT_FALSE(cache->RenameFile("Sub\\", "a.txt", "taken.txt"));
    EXPECT_TRUE(cache->RenameFile("Sub\\", "a.txt", "b.txt"));
    EXPECT_TRUE(QFile::exists(folder + "Sub/b.txt"));
    cache->DeleteFile("Sub\\", "b.txt");
    EXPECT_FALSE(QFile::exists(folder + "Sub/b.txt"));
    TArhivaCV a(Ver);
    QString message;
    ASSERT_EQ(a.LoadFromFile(folder + ArchiveName, message), tefcNo);
    EXPECT_EQ(a.FileIndex("Sub\\", "a.txt"), 0);
}

TEST_F(FolderCacheTest, ListingsInTheFolderUseTheStoredDelimiter)
{
    // Nested files under Lang. The recursive listing gives paths relative to the sub path joined
    // with backslashes and matches ".cds" regardless of case. The plain listing keeps only the top
    // level, and a missing sub path gives an empty list.
    WriteFile(folder + "Lang/a.cds", "1");
    WriteFile(folder + "Lang/Ro/b.CDS", "2");
    WriteFile(folder + "Lang/Ro/Old/c.cds", "3");
    WriteFile(folder + "Lang/d.txt", "4");
    auto cache = Cache(false);
    EXPECT_EQ(cache->GetFilesWithExtensionRecursive("Lang\\", ".cds"),
              QStringList({"a.cds", "Ro\\b.CDS", "Ro\\Old\\c.cds"}));
    EXPECT_EQ(cache->GetFilesWithExtension("Lang\\", ".cds"), QStringList({"a.cds"}));
    EXPECT_EQ(cache->GetFilesWithPrefix("Lang\\", "d"), QStringList({"d.txt"}));
    EXPECT_TRUE(cache->GetFilesWithExtensionRecursive("Nowhere\\", ".cds").isEmpty());
}

// --- local currency -------------------------------------------------------------------------------------

TEST_F(FolderCacheTest, LocalCurrencyTableIsCopiedToTheRootFolder)
{
    const QString root = folder + "root/";
    QDir().mkpath(root);
    // With SetValutaLocal, OpenTableValuta copies the cache's table into the root folder and uses
    // that copy. A local copy without the fields Ordine and Valoare is replaced by the cache's
    // table, and SaveTableValuta writes to the local copy.
    WriteFile(folder + "Valuta.cds", TableBytes({"RON"}, {"Ordine", "Valoare"}));
    auto cache = Cache(false);
    cache->SetValutaLocal(true);

    TDSClientDataSet t;
    cache->OpenTableValuta(t, "Valuta.cds");
    ASSERT_TRUE(t.Active());
    EXPECT_TRUE(QFile::exists(root + "Valuta.cds"));

    // A local copy without the two fields is replaced by the cache's table.
    WriteFile(root + "Valuta.cds", TableBytes({"bad"}, {"Key"}));
    cache->OpenTableValuta(t, "Valuta.cds");
    ASSERT_TRUE(t.Active());
    EXPECT_EQ(t.FieldByName("Ordine")->AsString(), "RON");

    t.AppendRecord({"EUR", "EUR!"});
    cache->SaveTableValuta(t, "Valuta.cds");
    TDSClientDataSet local;
    local.LoadFromFile(root + "Valuta.cds");
    EXPECT_EQ(local.RecordCount(), 2);

    // Hidden currency: the cache's own table, as any other.
    cache->SetValutaAscunsa(true);
    cache->OpenTableValuta(t, "Valuta.cds");
    EXPECT_EQ(t.RecordCount(), 1);

    // Neither a local copy nor one in the cache: closed, no error, no file.
    cache->SetValutaAscunsa(false);
    TDSClientDataSet none;
    EXPECT_NO_THROW(cache->OpenTableValuta(none, "Nothing.cds"));
    EXPECT_FALSE(none.Active());
    EXPECT_FALSE(QFile::exists(root + "Nothing.cds"));
}

} // namespace

namespace
{

// The stored size of the one member of an archive image, changed.
QByteArray WithStoredSize(const QByteArray &image, quint32 size)
{
    // Reads the big-endian start and length of the directory block from header bytes 10 and 14 and
    // unscrambles the block. It then skips the member count, the empty sub path length and the
    // name length plus 2 bytes per character: for "Notes.txt", 4 + 4 + 4 + 18 = 30. The block is
    // scrambled again, and the returned image ends with it.
    QByteArray file = image;
    const quint32 start = qFromBigEndian<quint32>(file.constData() + 10);
    const quint32 length = qFromBigEndian<quint32>(file.constData() + 14);
    QByteArray block = file.mid(start, length);
    UnscrambleBlock(block.data(), block.size());
    // count, SubPath length (0), FileName length and text, then UncompSize.
    const qsizetype at = 4 + 4 + 4 + 2 * qFromBigEndian<quint32>(block.constData() + 8);
    qToBigEndian(size, block.data() + at);
    ScrambleBlock(block.data(), block.size());
    return file.left(start) + block;
}

TEST_F(FolderCacheTest, AMemberThatDoesNotExtractWholeIsAnErrorForEveryReader)
{
    const QByteArray text = "line one\nline two\n";
    WriteArchive(folder + ArchiveName, {{"Notes.txt", text}});
    const QByteArray good = ReadFile(folder + ArchiveName);
    // A stored size one below or one above the real length must both fail. OpenFile, OpenStrings
    // and the entry's GetStream each raise EZDecompressionError, and OpenFile leaves the stream
    // empty.
    for (const qint64 delta : {-1, 1}) {
        SCOPED_TRACE(delta);
        WriteFile(folder + ArchiveName, WithStoredSize(good, static_cast<quint32>(text.size() + delta)));
        auto cache = Cache(true);
        QBuffer stream;
        EXPECT_THROW(cache->OpenFile(stream, "", "Notes.txt"), EZDecompressionError);
        EXPECT_TRUE(stream.data().isEmpty());
        QStringList lines{"old"};
        EXPECT_THROW(cache->OpenStrings(lines, "", "Notes.txt"), EZDecompressionError);
        TFolderFile *file = cache->Lookup("", "Notes.txt");
        ASSERT_NE(file, nullptr);
        EXPECT_THROW(file->GetStream(), EZDecompressionError);
    }
    // The intact archive reads as before.
    WriteFile(folder + ArchiveName, good);
    auto cache = Cache(true);
    QStringList lines;
    // The intact image splits on "\n" with no empty trailing line.
    cache->OpenStrings(lines, "", "Notes.txt");
    EXPECT_EQ(lines, QStringList({"line one", "line two"}));
}

TEST_F(FolderCacheTest, AfterACorruptTableTheArchiveThatWasOpenIsReopened)
{
    // An older backup sorts first in the folder; the archive in use must be the one reopened.
    WriteArchive(folder + "a_backup.cv17b", {{"T.cds", TableBytes({"backup"})}});
    WriteArchive(folder + ArchiveName, {{"T.cds", TableBytes({"current"})}, {"Bad.cds", "not a table"}});
    auto cache = Cache(true);
    TDSClientDataSet bad;
    // The corrupt table forces the archive to be reopened, and a_backup.cv17b would be found first
    // in the folder.
    cache->OpenTable(bad, "Bad.cds", false);
    EXPECT_FALSE(bad.Active());
    TDSClientDataSet t;
    cache->OpenTable(t, "T.cds", false);
    ASSERT_TRUE(t.Active());
    EXPECT_EQ(t.FieldByName("Key")->AsString(), "current");
    EXPECT_EQ(cache->ArhivaCVFile(), ArchiveName);
}

} // namespace
