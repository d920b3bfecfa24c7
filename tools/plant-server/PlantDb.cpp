/*
 * Wraps one SQLite connection and its statements. PlantDb opens the file, sets WAL, NORMAL sync
 * and foreign keys, and hands out Stmt objects from a cache keyed by SQL text. A Stmt is bound,
 * stepped with next() or run() and read by column; on destruction it is either handed back to the
 * cache (reset, bindings cleared) or finalised. Tx brackets work in BEGIN IMMEDIATE … COMMIT and
 * rolls back from its destructor when commit() was not reached, which is how transaction() turns
 * an exception into a rollback.
 */
#include "PlantDb.h"

#include <sqlite3.h>

namespace plantserver
{

namespace
{

QString lastError(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

} // namespace

Stmt::Stmt(sqlite3 *db, const char *sql) : m_db(db)
{
    // The message is composed from the connection's error before cleanup, and the statement is
    // cleaned up here because a constructor that throws gets no destructor call.
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        const QString message =
            QStringLiteral("Database error: %1 in \"%2\"").arg(lastError(db), QString::fromUtf8(sql));
        sqlite3_finalize(m_stmt);
        throw DbError(message);
    }
}

Stmt::Stmt(sqlite3 *db, sqlite3_stmt *cached, bool *inUse) : m_db(db), m_stmt(cached), m_inUse(inUse)
{
    *m_inUse = true;
}

Stmt::~Stmt()
{
    // m_inUse is set only by the cached constructor: reset and clear so the next user of the same
    // SQL text starts from a fresh statement, then free the cache slot; an uncached statement is
    // owned here and finalised.
    if (m_inUse) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        *m_inUse = false;
    } else {
        sqlite3_finalize(m_stmt);
    }
}

Stmt &Stmt::bind(std::initializer_list<QVariant> values)
{
    // Resetting first lets the same Stmt be rebound after rows were stepped; clearing leaves any
    // parameter not given here NULL; m_done is cleared so next() steps again.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_done = false;
    int index = 1;
    // Position follows list order: {user, barcode} fills ?1 and ?2, so a numbered parameter may
    // appear several times in the SQL and takes the value at its index.
    for (const QVariant &v : values) {
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(m_stmt, index);
        } else if (v.typeId() == QMetaType::QString) {
            const QByteArray utf8 = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is destroyed at the end of
            // this iteration.
            rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else if (v.typeId() == QMetaType::Bool) {
            rc = sqlite3_bind_int(m_stmt, index, v.toBool() ? 1 : 0);
        } else {
            // Every type other than null, string and bool falls through to toLongLong and binds as
            // INTEGER.
            rc = sqlite3_bind_int64(m_stmt, index, v.toLongLong());
        }
        if (rc != SQLITE_OK) {
            throw DbError(QStringLiteral("Database error: cannot bind parameter %1: %2")
                              .arg(index)
                              .arg(lastError(m_db)));
        }
        ++index;
    }
    return *this;
}

bool Stmt::next()
{
    // Once a step returned DONE or an error, further calls answer false without stepping again, so
    // a caller may test next() after a loop has ended.
    if (m_done) {
        return false;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    // Marked done before throwing, so a caught error does not lead to stepping the failed
    // statement again.
    m_done = true;
    if (rc != SQLITE_DONE) {
        throw DbError(QStringLiteral("Database error: %1").arg(lastError(m_db)));
    }
    return false;
}

int Stmt::run()
{
    // Steps to the end, discarding rows; sqlite3_changes gives the rows changed by the
    // connection's latest INSERT, UPDATE or DELETE, which is this statement when it is one of
    // those.
    while (next()) {
    }
    return sqlite3_changes(m_db);
}

QString Stmt::text(int column) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    // The byte count, not a terminating NUL, sets the length, so embedded NULs survive; a NULL
    // column yields a null, empty QString.
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column)) : QString();
}

qint64 Stmt::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

bool Stmt::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

PlantDb::PlantDb(const QString &path) : m_path(path)
{
    // FULLMUTEX opens the connection in serialised mode.
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // SQLite can hand back a handle even when opening fails, so the error is read from it when
    // present and the handle closed before the throw.
    if (rc != SQLITE_OK) {
        const QString message =
            QStringLiteral("Cannot open the database %1: %2").arg(path, m_db ? lastError(m_db) : QString());
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DbError(message);
    }
    // A second process (or a leftover lock) makes a writer wait instead of failing at once.
    sqlite3_busy_timeout(m_db, 5000);
    try {
        std::lock_guard lock(m_mutex);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA foreign_keys=ON");
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

PlantDb::~PlantDb()
{
    // Cached statements are finalised before the close, since a connection with unfinalised
    // statements cannot be closed.
    for (auto &[sql, cached] : m_cache) {
        sqlite3_finalize(cached.stmt);
    }
    sqlite3_close(m_db);
}

Stmt PlantDb::prepare(const char *sql)
{
    // Two call sites with identical text share one statement; operator[] creates an empty slot on
    // first use.
    Cached &c = m_cache[sql];
    if (c.inUse) {
        return Stmt(m_db, sql); // the same text twice at once: a statement of its own
    }
    if (!c.stmt) {
        // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused; on failure
        // the slot is erased so the map keeps no entry for text that does not compile.
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &c.stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(c.stmt);
            c.stmt = nullptr;
            m_cache.erase(sql);
            throw DbError(
                QStringLiteral("Database error: %1 in \"%2\"").arg(lastError(m_db), QString::fromUtf8(sql)));
        }
    }
    // Guaranteed copy elision lets the non-copyable Stmt be returned by value.
    return Stmt(m_db, c.stmt, &c.inUse);
}

void PlantDb::exec(const char *sql)
{
    char *error = nullptr;
    // The error string is allocated by SQLite and released with sqlite3_free once copied; without
    // one the message shows "?".
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message =
            QStringLiteral("Database error: %1").arg(QString::fromUtf8(error ? error : "?"));
        sqlite3_free(error);
        throw DbError(message);
    }
}

std::optional<QString> PlantDb::scalarText(const char *sql, std::initializer_list<QVariant> values)
{
    // Only the first row is read; the destructor hands the statement back with any further rows
    // unread, and a NULL first column counts as no value.
    Stmt s = prepare(sql);
    s.bind(values);
    if (!s.next() || s.isNull(0)) {
        return std::nullopt;
    }
    return s.text(0);
}

std::optional<qint64> PlantDb::scalarInt(const char *sql, std::initializer_list<QVariant> values)
{
    Stmt s = prepare(sql);
    s.bind(values);
    if (!s.next() || s.isNull(0)) {
        return std::nullopt;
    }
    return s.integer(0);
}

// If BEGIN fails, exec throws before the Tx exists, so no rollback follows.
PlantDb::Tx::Tx(PlantDb &d) : db(d)
{
    // IMMEDIATE takes the write lock at once, so a read-then-write never meets a busy upgrade.
    db.exec("BEGIN IMMEDIATE");
}

PlantDb::Tx::~Tx()
{
    // Only commit() sets done, and only after COMMIT succeeded, so a failing COMMIT or an
    // exception in the work is rolled back here; the result of ROLLBACK is ignored, since a
    // destructor must not throw.
    if (!done) {
        sqlite3_exec(db.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void PlantDb::Tx::commit()
{
    db.exec("COMMIT");
    done = true;
}

} // namespace plantserver
