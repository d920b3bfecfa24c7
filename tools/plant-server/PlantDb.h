#pragma once
// The demo plant's SQLite database: one connection guarded by a mutex, WAL journal and a busy
// timeout (another process may open the same file), prepared statements with bound parameters
// only, and transactions that make each server method's update atomic.

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace plantserver
{

class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString &message) : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

// One prepared statement. Values are bound by position (1-based in SQL, given in order here):
// QString → TEXT, int/qlonglong → INTEGER, bool → INTEGER 0/1, a null QVariant → NULL.
class Stmt
{
public:
    Stmt(sqlite3 *db, const char *sql);
    // A statement of the connection's cache: reset and handed back (not finalised) at the end.
    Stmt(sqlite3 *db, sqlite3_stmt *cached, bool *inUse);
    ~Stmt();
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    Stmt &bind(std::initializer_list<QVariant> values);
    // Advances to the next row; false when there is none (the statement is done).
    bool next();
    // Runs a statement that returns no rows; the number of rows it changed.
    int run();

    QString text(int column) const;
    qint64 integer(int column) const;
    bool isNull(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    bool *m_inUse = nullptr; // set for a cached statement
    bool m_done = false;
};

class PlantDb
{
public:
    // Opens (creates) the database file; throws DbError when it cannot.
    explicit PlantDb(const QString &path);
    ~PlantDb();
    PlantDb(const PlantDb &) = delete;
    PlantDb &operator=(const PlantDb &) = delete;

    // Runs fn(*this) under the connection's lock inside one write transaction: committed when fn
    // returns, rolled back when it throws (the exception passes on).
    template <typename Fn> auto transaction(Fn &&fn) -> decltype(fn(*this))
    {
        std::lock_guard lock(m_mutex);
        Tx tx(*this);
        if constexpr (std::is_void_v<decltype(fn(*this))>) {
            fn(*this);
            tx.commit();
        } else {
            auto result = fn(*this);
            tx.commit();
            return result;
        }
    }

    // Only inside transaction(): the connection is not guarded here. Statements are prepared once
    // and kept for the next call with the same text.
    Stmt prepare(const char *sql);
    void exec(const char *sql);
    // A single value of the first row, or nothing when there is no row.
    std::optional<QString> scalarText(const char *sql, std::initializer_list<QVariant> values);
    std::optional<qint64> scalarInt(const char *sql, std::initializer_list<QVariant> values);

    const QString &path() const { return m_path; }

private:
    struct Tx {
        explicit Tx(PlantDb &db);
        ~Tx();
        void commit();
        PlantDb &db;
        bool done = false;
    };

    struct Cached {
        sqlite3_stmt *stmt = nullptr;
        bool inUse = false;
    };

    QString m_path;
    sqlite3 *m_db = nullptr;
    std::mutex m_mutex;
    std::unordered_map<std::string, Cached> m_cache;
};

} // namespace plantserver
