#pragma once
// db_crud: every statement the program runs on the main database, one
// operation each. Each operation logs "db_crud: <name> called", borrows a
// connection through get_db_connection and runs its statements.
//
// vx::db_crud::blocking holds the operations as plain functions: they block
// the calling thread and belong on the runtime's blocking pool (or a test).
// vx::db_crud holds the same operations as tasks to co_await; they run the
// blocking form on the blocking pool, never on a worker.
//
// Failures: DatabaseError with SQLite's text (or the layer's own check text),
// or get_db_connection's InternalError/PoolError. A failing operation changes
// nothing: operations of several statements run in one transaction.
// The secret columns AppData.token, AppData.pass and EncryptionKeys.key are
// sealed on disk; these functions take and give plain values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/db_crud/db_crud_records.hpp"
#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::db_crud {

namespace blocking {

// PlatformId, EncryptionKeys, AppData
AppResult<PlatformId> create_platform_id(const std::string& platform_id);
AppResult<std::optional<PlatformId>> read_platform_id();
AppResult<std::uint64_t> clear_all_platform_ids();
AppResult<EncryptionKeys> create_encryption_key(const std::string& key);
// A stored key that cannot be opened reads as absent.
AppResult<std::optional<EncryptionKeys>> read_encryption_key();
AppResult<std::uint64_t> clear_all_encryption_keys();
AppResult<std::int32_t> create_app_data(const AppDataData& data);
AppResult<Unit> update_app_data_by_mobile_no(const AppDataData& data);
// A token or pass that cannot be opened reads as absent.
AppResult<std::optional<AppData>> query_app_data_by_mobile_no(const std::string& mobileno);
AppResult<std::optional<AppData>> read_app_data_by_mobile_no(const std::string& mobileno);
AppResult<std::optional<AppData>> read_app_data_first();
AppResult<Unit> delete_app_data();

// Single-row tables replaced in one transaction: clear, then insert. A
// failure leaves the old row.
AppResult<PlatformId> replace_platform_id(const std::string& platform_id);
AppResult<EncryptionKeys> replace_encryption_key(const std::string& key);
AppResult<std::int32_t> replace_app_data(const AppDataData& data);
AppResult<Ble> replace_ble(const std::string& mobileno, const std::string& bleid);

// Pass, SharedPass, EncryptedPass
AppResult<std::int32_t> create_pass(const PassData& data);
// All rows or none: a failing element leaves the table as it was.
AppResult<std::vector<std::int32_t>> create_pass_bulk(const std::vector<PassData>& list);
AppResult<std::optional<Pass>> search_pass_by_uid(const std::string& uid);
AppResult<std::vector<Pass>> search_pass_by_url(const std::string& url);
AppResult<std::vector<Pass>> search_pass_by_string(const std::string& text);
AppResult<std::vector<Pass>> get_pass_first_three();
AppResult<Unit> clear_all_passes();
AppResult<std::int32_t> create_sharedpass(const PassData& data);
AppResult<std::optional<SharedPass>> search_sharedpass_by_uid(const std::string& uid);
AppResult<std::vector<SharedPass>> search_sharedpass_by_url(const std::string& url);
AppResult<Unit> clear_all_sharedpasses();
AppResult<Unit> update_encryptedcredentials(const std::vector<ApiCredentialsStructure>& list);
AppResult<Unit> clear_all_encryptedpasses();

// Directory, Ble, AuthSettings, AppSettings
AppResult<std::int32_t> create_directory_record(const DirectoryData& data);
AppResult<std::vector<Directory>> get_all_directory();
AppResult<std::uint64_t> delete_all_directory_records();
AppResult<Ble> create_ble(const std::string& mobileno, const std::string& bleid);
AppResult<std::optional<Ble>> read_ble();
AppResult<std::uint64_t> clear_all_bles();
// Row 1; DatabaseError "Query returned no rows" when it is missing.
AppResult<AuthSettings> get_auth_settings();
AppResult<std::uint64_t> update_auth_settings(const std::optional<std::string>& mkey_auth_timestamp,
                                              const std::optional<std::string>& ble_auth_timestamp);
// The settings row: the existing first row, or a new default row. Callers
// racing here get the same one row.
AppResult<AppSettings> create_app_settings();
AppResult<std::optional<AppSettings>> read_app_settings();
AppResult<std::uint64_t> update_app_settings(const AppSettings& settings);

// Empties the twelve tables in one transaction, then puts back the default
// AppSettings row and AuthSettings row 1.
AppResult<Unit> clear_all_tables_except_logs();

}  // namespace blocking

Task<AppResult<PlatformId>> create_platform_id(std::string platform_id);
Task<AppResult<std::optional<PlatformId>>> read_platform_id();
Task<AppResult<std::uint64_t>> clear_all_platform_ids();
Task<AppResult<EncryptionKeys>> create_encryption_key(std::string key);
Task<AppResult<std::optional<EncryptionKeys>>> read_encryption_key();
Task<AppResult<std::uint64_t>> clear_all_encryption_keys();
Task<AppResult<std::int32_t>> create_app_data(AppDataData data);
Task<AppResult<Unit>> update_app_data_by_mobile_no(AppDataData data);
Task<AppResult<std::optional<AppData>>> query_app_data_by_mobile_no(std::string mobileno);
Task<AppResult<std::optional<AppData>>> read_app_data_by_mobile_no(std::string mobileno);
Task<AppResult<std::optional<AppData>>> read_app_data_first();
Task<AppResult<Unit>> delete_app_data();
Task<AppResult<PlatformId>> replace_platform_id(std::string platform_id);
Task<AppResult<EncryptionKeys>> replace_encryption_key(std::string key);
Task<AppResult<std::int32_t>> replace_app_data(AppDataData data);
Task<AppResult<Ble>> replace_ble(std::string mobileno, std::string bleid);

Task<AppResult<std::int32_t>> create_pass(PassData data);
Task<AppResult<std::vector<std::int32_t>>> create_pass_bulk(std::vector<PassData> list);
Task<AppResult<std::optional<Pass>>> search_pass_by_uid(std::string uid);
Task<AppResult<std::vector<Pass>>> search_pass_by_url(std::string url);
Task<AppResult<std::vector<Pass>>> search_pass_by_string(std::string text);
Task<AppResult<std::vector<Pass>>> get_pass_first_three();
Task<AppResult<Unit>> clear_all_passes();
Task<AppResult<std::int32_t>> create_sharedpass(PassData data);
Task<AppResult<std::optional<SharedPass>>> search_sharedpass_by_uid(std::string uid);
Task<AppResult<std::vector<SharedPass>>> search_sharedpass_by_url(std::string url);
Task<AppResult<Unit>> clear_all_sharedpasses();
Task<AppResult<Unit>> update_encryptedcredentials(std::vector<ApiCredentialsStructure> list);
Task<AppResult<Unit>> clear_all_encryptedpasses();

Task<AppResult<std::int32_t>> create_directory_record(DirectoryData data);
Task<AppResult<std::vector<Directory>>> get_all_directory();
Task<AppResult<std::uint64_t>> delete_all_directory_records();
Task<AppResult<Ble>> create_ble(std::string mobileno, std::string bleid);
Task<AppResult<std::optional<Ble>>> read_ble();
Task<AppResult<std::uint64_t>> clear_all_bles();
Task<AppResult<AuthSettings>> get_auth_settings();
Task<AppResult<std::uint64_t>> update_auth_settings(std::optional<std::string> mkey_auth_timestamp,
                                                    std::optional<std::string> ble_auth_timestamp);
Task<AppResult<AppSettings>> create_app_settings();
Task<AppResult<std::optional<AppSettings>>> read_app_settings();
Task<AppResult<std::uint64_t>> update_app_settings(AppSettings settings);

Task<AppResult<Unit>> clear_all_tables_except_logs();

}  // namespace vx::db_crud
