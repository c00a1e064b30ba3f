// Statements on Pass, SharedPass and EncryptedPass.
#include <algorithm>

#include "storage/db_crud/db_crud.hpp"
#include "storage/db_crud/operation_frame.hpp"
#include "storage/db_crud/pass_host_cache.hpp"
#include "storage/db_crud/row_readers.hpp"
#include "storage/lib/sql_statement.hpp"
#include "base/url/url_host.hpp"

namespace vx::db_crud {
namespace {

using db::Statement;

// The seven placeholders are filled in the same order by bind_pass_data and insert_one. A change
// to the column list has to be made in both inserts and in both of those functions.
constexpr const char* kInsertPass =
    "INSERT INTO Pass (uid, name, url, onlyble, data, passtype, passperiod) VALUES (?1, ?2, ?3, "
    "?4, ?5, ?6, ?7)";
constexpr const char* kInsertSharedPass =
    "INSERT INTO SharedPass (uid, name, url, onlyble, data, passtype, passperiod) VALUES (?1, ?2, "
    "?3, ?4, ?5, ?6, ?7)";

// Valid only right after an insert on this same connection, because SQLite overwrites the value
// with each new insert.
std::int32_t last_id(sqlite3* db) {
  return static_cast<std::int32_t>(sqlite3_last_insert_rowid(db));
}

// For a prepared statement that is run repeatedly; insert_one passes the same seven values to
// execute for a single run.
AppResult<Unit> bind_pass_data(Statement& s, const PassData& d) {
  return s.bind_all(d.uid, d.name, d.url, d.onlyble, d.data, d.passtype, d.passperiod);
}

// The SQL text picks the table, so Pass and SharedPass share this code. The id is read only when
// the insert succeeded.
AppResult<std::int32_t> insert_one(sqlite3* db, const char* sql, const PassData& data) {
  return db::execute(db, sql, data.uid, data.name, data.url, data.onlyble, data.data, data.passtype,
                     data.passperiod)
      .transform([&](auto&&) { return last_id(db); });
}

AppResult<Unit> run_delete(sqlite3* db, const char* sql) {
  return db::execute(db, sql).transform([&](auto&&) { return Unit{}; });
}

}  // namespace

namespace blocking {

AppResult<std::int32_t> create_pass(const PassData& data) {
  return run_operation("create_pass",
                       [&](sqlite3* db) { return insert_one(db, kInsertPass, data); });
}

AppResult<std::int32_t> create_sharedpass(const PassData& data) {
  return run_operation("create_sharedpass",
                       [&](sqlite3* db) { return insert_one(db, kInsertSharedPass, data); });
}

// Inserts the list through one prepared statement inside one transaction and returns the new ids
// in list order, so ids[0] belongs to list[0]. If the second of three inserts fails, the caller
// gets the error and no ids, and the commit is not reached.
AppResult<std::vector<std::int32_t>> create_pass_bulk(const std::vector<PassData>& list) {
  return run_operation("create_pass_bulk",
                       [&](sqlite3* db) -> AppResult<std::vector<std::int32_t>> {
                         std::vector<std::int32_t> ids;
                         ids.reserve(list.size());
                         // An empty list is a success with no ids, and no transaction is opened
                         // for it.
                         if (list.empty()) return ids;
                         auto tx = db::Transaction::begin(db);
                         if (!tx) return err(std::move(tx).error());
                         auto stmt = Statement::prepare(db, kInsertPass);
                         if (!stmt) return err(std::move(stmt).error());
                         for (const PassData& data : list) {
                           auto bound = bind_pass_data(*stmt, data);
                           if (!bound) return err(std::move(bound).error());
                           auto ran = stmt->run();
                           if (!ran) return err(std::move(ran).error());
                           // Has to be read in each round, since the next insert replaces it.
                           ids.push_back(last_id(db));
                           // SQLite refuses new bindings on a statement that has been stepped and
                           // not reset, so the next round depends on this.
                           stmt->reset();
                         }
                         // The ids are returned only if the commit succeeds; before that the rows
                         // are not permanent.
                         return tx->commit().transform([&](auto&&) { return ids; });
                       });
}

// Returns at most one record, even if several rows carry the uid.
AppResult<std::optional<Pass>> search_pass_by_uid(const std::string& uid) {
  return run_operation("search_pass_by_uid", [&](sqlite3* db) {
    return db::query_first<Pass>(
        db, "SELECT id,uid,name,url,onlyble,data,passtype,passperiod FROM Pass WHERE uid = ?1",
        read_pass_like<Pass>, uid);
  });
}

AppResult<std::optional<SharedPass>> search_sharedpass_by_uid(const std::string& uid) {
  return run_operation("search_sharedpass_by_uid", [&](sqlite3* db) {
    return db::query_first<SharedPass>(
        db,
        "SELECT id,uid,name,url,onlyble,data,passtype,passperiod FROM SharedPass WHERE uid = ?1",
        read_pass_like<SharedPass>, uid);
  });
}

// Matches by host and not by the url text, which SQL cannot do here, so the whole Pass table is
// read and compared in code. A url without a parseable host gives an empty list, but the rows are
// still checked and a bad one still fails the search.
AppResult<std::vector<Pass>> search_pass_by_url(const std::string& url) {
  return run_operation("search_pass_by_url", [&](sqlite3* db) -> AppResult<std::vector<Pass>> {
    const auto target = url::parse_url_host(url);
    auto stmt = Statement::prepare(
        db, "SELECT id, uid, name, url, onlyble, data, passtype, passperiod FROM Pass");
    if (!stmt) return err(std::move(stmt).error());
    std::vector<Pass> rows;
    std::optional<PassHostCache::Scan> hosts;
    // The cache scan is opened only when there is a host to compare. The loop relies on this: it
    // skips ahead without a target before it touches hosts.
    if (target) hosts.emplace(pass_host_cache());
    for (;;) {
      auto has_row = stmt->step();
      if (!has_row) return err(std::move(has_row).error());
      // A false value marks the end of the rows; an error has already been returned above.
      if (!*has_row) break;
      // Every row is checked, matching or not; only matches are copied out.
      auto checked = check_pass_like(*stmt);
      if (!checked) return err(std::move(checked).error());
      if (!target) continue;
      const auto* host = hosts->host_of(checked->id, checked->url);
      // A row for which the cache gives no host counts as no match, not as an error.
      if (!host || !url::same_url_host(*host, *target)) continue;
      auto row = read_pass_like<Pass>(*stmt);
      if (!row) return err(std::move(row).error());
      rows.push_back(std::move(row).value());
    }
    // Reached only after the last row, so a search that stops on an error does not finish its
    // scan. The move gives the scan up; it must not be used afterwards.
    if (hosts) std::move(*hosts).finish();
    return rows;
  });
}

// Unlike search_pass_by_url this compares the full text, so the same address with and without a
// trailing slash counts as two different values.
AppResult<std::vector<SharedPass>> search_sharedpass_by_url(const std::string& url) {
  return run_operation("search_sharedpass_by_url", [&](sqlite3* db) {
    return db::query_all<SharedPass>(db,
                                     "SELECT id, uid, name, url, onlyble, data, passtype, "
                                     "passperiod FROM SharedPass WHERE url = ?1",
                                     read_pass_like<SharedPass>, url);
  });
}

// Without an ORDER BY, which three rows come back is left to SQLite. A smaller table gives fewer,
// and an empty one an empty list.
AppResult<std::vector<Pass>> get_pass_first_three() {
  return run_operation("get_pass_first_three", [](sqlite3* db) {
    return db::query_all<Pass>(
        db, "SELECT id, uid, name, url, onlyble, data, passtype, passperiod FROM Pass LIMIT 3",
        read_pass_like<Pass>);
  });
}

AppResult<std::vector<Pass>> search_pass_by_string(const std::string& text) {
  return run_operation("search_pass_by_string", [&](sqlite3* db) {
    // Not escaped: "%" and "_" in the text keep their LIKE meaning.
    const std::string pattern = "%" + text + "%";
    // The one pattern is bound twice, for url and for name. The text "bank" becomes "%bank%" and
    // finds "mybank login"; an empty text becomes "%%" and matches every row whose url or name is
    // not NULL. By default SQLite's LIKE ignores case for ASCII letters.
    return db::query_all<Pass>(db,
                               "SELECT id, uid, name, url, onlyble, data, passtype, passperiod\n"
                               "            FROM Pass\n"
                               "            WHERE url LIKE ?1 OR name LIKE ?2",
                               read_pass_like<Pass>, pattern, pattern);
  });
}

AppResult<Unit> clear_all_passes() {
  return run_operation("clear_all_passes", [](sqlite3* db) {
    auto cleared = run_delete(db, "DELETE FROM Pass");
    // The cache is emptied only after the delete worked. After a failure the rows are still in the
    // table, and their cached hosts stay with them.
    if (cleared) pass_host_cache().clear();
    return cleared;
  });
}

AppResult<Unit> clear_all_sharedpasses() {
  return run_operation("clear_all_sharedpasses",
                       [](sqlite3* db) { return run_delete(db, "DELETE FROM SharedPass"); });
}

AppResult<Unit> clear_all_encryptedpasses() {
  return run_operation("clear_all_encryptedpasses",
                       [](sqlite3* db) { return run_delete(db, "DELETE FROM EncryptedPass"); });
}

// Makes the table hold exactly the given list. The delete and all inserts share one transaction,
// so an error at any item returns before the commit. An empty list simply clears the table.
AppResult<Unit> update_encryptedcredentials(const std::vector<ApiCredentialsStructure>& list) {
  return run_operation("update_encryptedcredentials", [&](sqlite3* db) -> AppResult<Unit> {
    // DEFERRED takes no lock yet; the write lock is first requested by the DELETE below, so a
    // competing writer shows up as an error there.
    auto tx = db::Transaction::begin(db, "BEGIN DEFERRED");
    if (!tx) return err(std::move(tx).error());
    auto cleared = run_delete(db, "DELETE FROM EncryptedPass");
    if (!cleared) return cleared;
    if (!list.empty()) {
      auto stmt =
          Statement::prepare(db, "INSERT INTO EncryptedPass (uid, credentials) VALUES (?1, ?2)");
      if (!stmt) return err(std::move(stmt).error());
      for (const auto& item : list) {
        auto bound = stmt->bind_all(item.uid, item.credentials);
        if (!bound) return bound;
        auto ran = stmt->run();
        if (!ran) return err(std::move(ran).error());
        // Readies the statement for the next item's bindings.
        stmt->reset();
      }
    }
    return tx->commit();
  });
}

}  // namespace blocking

// As in the other coroutines here, the argument is moved into the closure, which keeps it alive
// while the blocking function works on a reference to it.
Task<AppResult<std::int32_t>> create_pass(PassData data) {
  auto body = [d = std::move(data)] { return blocking::create_pass(d); };
  co_return co_await on_blocking_pool(std::move(body));
}
// The whole list travels as one job, so its inserts stay in a single transaction.
Task<AppResult<std::vector<std::int32_t>>> create_pass_bulk(std::vector<PassData> list) {
  auto body = [l = std::move(list)] { return blocking::create_pass_bulk(l); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::optional<Pass>>> search_pass_by_uid(std::string uid) {
  auto body = [u = std::move(uid)] { return blocking::search_pass_by_uid(u); };
  co_return co_await on_blocking_pool(std::move(body));
}
// The full table scan and the host comparison both run inside the pool job, not on the awaiting
// coroutine.
Task<AppResult<std::vector<Pass>>> search_pass_by_url(std::string url) {
  auto body = [u = std::move(url)] { return blocking::search_pass_by_url(u); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::vector<Pass>>> search_pass_by_string(std::string text) {
  auto body = [t = std::move(text)] { return blocking::search_pass_by_string(t); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::vector<Pass>>> get_pass_first_three() {
  auto body = [] { return blocking::get_pass_first_three(); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<Unit>> clear_all_passes() {
  auto body = [] { return blocking::clear_all_passes(); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::int32_t>> create_sharedpass(PassData data) {
  auto body = [d = std::move(data)] { return blocking::create_sharedpass(d); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::optional<SharedPass>>> search_sharedpass_by_uid(std::string uid) {
  auto body = [u = std::move(uid)] { return blocking::search_sharedpass_by_uid(u); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<std::vector<SharedPass>>> search_sharedpass_by_url(std::string url) {
  auto body = [u = std::move(url)] { return blocking::search_sharedpass_by_url(u); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<Unit>> clear_all_sharedpasses() {
  auto body = [] { return blocking::clear_all_sharedpasses(); };
  co_return co_await on_blocking_pool(std::move(body));
}
// Clearing and refilling form one job; no suspension point lies between them.
Task<AppResult<Unit>> update_encryptedcredentials(std::vector<ApiCredentialsStructure> list) {
  auto body = [l = std::move(list)] { return blocking::update_encryptedcredentials(l); };
  co_return co_await on_blocking_pool(std::move(body));
}
Task<AppResult<Unit>> clear_all_encryptedpasses() {
  auto body = [] { return blocking::clear_all_encryptedpasses(); };
  co_return co_await on_blocking_pool(std::move(body));
}

}  // namespace vx::db_crud
