// Requests on the credential tables (Pass and SharedPass).
#include "storage/db_crud/db_crud.hpp"
#include "commands/page_requests/arm_steps.hpp"
#include "commands/page_requests/request_arms.hpp"
#include "records/structs/db_rows_json.hpp"
#include "records/structs/request_data.hpp"

namespace vx::frontend {
namespace {

constexpr const char* kReadByUrlPrefix = "Failed to read pass by url: ";

// Pairs items and ids by position, so the ids must come in the order of the items. The loop stops
// at the shorter list: three items with two ids give two entries, and the third item is not
// mentioned.
nlohmann::json bulk_results(const std::vector<PassData>& items,
                            const std::vector<std::int32_t>& ids) {
  nlohmann::json results = nlohmann::json::array();
  for (std::size_t i = 0; i < items.size() && i < ids.size(); ++i) {
    nlohmann::json entry = nlohmann::json::object();
    entry["uid"] = items[i].uid;
    // The result is a constant because entries are built only after the whole statement has
    // succeeded; a failed batch gets a single failure reply instead.
    entry["result"] = "ok";
    entry["pass_id"] = ids[i];
    results.push_back(std::move(entry));
  }
  return results;
}

// Stores a list of credentials with one statement and reports each uid with its new id. Unlike the
// other arms it needs its input again after the statement, to match the ids to the uids.
Task<nlohmann::json> bulk_add_reply(JsonRequest& r) {
  auto list = pass_data_list_from_value(std::move(r.data));
  if (!list) co_return parse_failure(r, list.error());
  std::vector<PassData> items = std::move(*list);
  // The list is captured by reference, not moved in, because bulk_results reads it afterwards. It
  // lives in this coroutine's frame, which stays in place while the await below is suspended, so
  // the reference holds for the whole statement.
  auto statement = [&items] { return db_crud::blocking::create_pass_bulk(items); };
  auto ids = co_await db_call(std::move(statement));
  if (!ids) {
    co_return db_event_reply::failure(r.purpose, r.model,
                                      "Failed to add passes: " + ids.error().display());
  }
  co_return db_event_reply::bulk_success(r.purpose, r.model, bulk_results(items, *ids));
}

Task<nlohmann::json> pass_reply(JsonRequest& r) {
  // Shared by the three arms that answer with a list. They don't use optional_row, so finding
  // nothing goes through the list writer as an empty list instead of being turned into null.
  const auto rows = [](const std::vector<Pass>& list) { return pass_list_to_value(list); };
  switch (r.purpose) {
    case RequestPurpose::add: {
      auto record = pass_data_from_value(std::move(r.data));
      if (!record) co_return parse_failure(r, record.error());
      auto statement = [data = std::move(*record)] { return db_crud::blocking::create_pass(data); };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, "Failed to add pass: ", result, reply_ok(r));
    }
    // Handed over whole with its data still unread, since bulkadd expects a list where add expects
    // one record.
    case RequestPurpose::bulkadd:
      co_return co_await bulk_add_reply(r);
    // The reader takes only the uid from the data. A uid that matches no row is a success with
    // null data, so the page must test the data and not just the outcome.
    case RequestPurpose::readbyuid: {
      auto record = pass_data_uid_from_value(std::move(r.data));
      if (!record) co_return parse_failure(r, record.error());
      auto statement = [uid = std::move(record->uid)] {
        return db_crud::blocking::search_pass_by_uid(uid);
      };
      auto result = co_await db_call(std::move(statement));
      co_return finish(
          r, "Failed to ReadByUid pass: ", result,
          reply_data(r, optional_row([](const Pass& row) { return pass_row_to_value(row); })));
    }
    case RequestPurpose::readbyurl: {
      auto record = pass_data_url_from_value(std::move(r.data));
      if (!record) co_return parse_failure(r, record.error());
      auto statement = [url = std::move(record->url)] {
        return db_crud::blocking::search_pass_by_url(url);
      };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, kReadByUrlPrefix, result, reply_data(r, rows));
    }
    // Has its own reader for the search text, but answers with the same list form as readbyurl.
    case RequestPurpose::searchpass: {
      auto record = pass_search_from_value(std::move(r.data));
      if (!record) co_return parse_failure(r, record.error());
      auto statement = [text = std::move(record->text)] {
        return db_crud::blocking::search_pass_by_string(text);
      };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, kReadByUrlPrefix, result, reply_data(r, rows));
    }
    // Reads nothing from the request, so there is no parse step that could fail before the
    // statement runs.
    case RequestPurpose::readfirstthree: {
      auto statement = [] { return db_crud::blocking::get_pass_first_three(); };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, kReadByUrlPrefix, result, reply_data(r, rows));
    }
    // This branch clears every pass. A purpose added to has_arm for Pass without a case above
    // would end up here, so add the case first.
    default: {  // delete: has_arm let only this model's purposes through
      auto statement = [] { return db_crud::blocking::clear_all_passes(); };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, "Failed to delete pass: ", result, reply_ok(r));
    }
  }
}

// Shared credentials use the same request readers as Pass but their own statements and row
// writers. There are fewer purposes: bulkadd, searchpass and readfirstthree are turned away by
// has_arm before this is called.
Task<nlohmann::json> shared_pass_reply(JsonRequest& r) {
  switch (r.purpose) {
    case RequestPurpose::add: {
      auto record = pass_data_from_value(std::move(r.data));
      if (!record) co_return parse_failure(r, record.error());
      auto statement = [data = std::move(*record)] {
        return db_crud::blocking::create_sharedpass(data);
      };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, "Failed to add sharedpass: ", result, reply_ok(r));
    }
    case RequestPurpose::readbyuid: {
      auto record = pass_data_uid_from_value(std::move(r.data));
      if (!record) co_return parse_failure(r, record.error());
      auto statement = [uid = std::move(record->uid)] {
        return db_crud::blocking::search_sharedpass_by_uid(uid);
      };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, "Failed to ReadByUid sharedpass: ", result,
                       reply_data(r, optional_row([](const SharedPass& row) {
                                    return shared_pass_row_to_value(row);
                                  })));
    }
    // Several shared rows may match one url, so the answer is a list, while readbyuid gives a
    // single row or null.
    case RequestPurpose::readbyurl: {
      auto record = pass_data_url_from_value(std::move(r.data));
      if (!record) co_return parse_failure(r, record.error());
      auto statement = [url = std::move(record->url)] {
        return db_crud::blocking::search_sharedpass_by_url(url);
      };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, kReadByUrlPrefix, result,
                       reply_data(r, [](const std::vector<SharedPass>& list) {
                         return shared_pass_list_to_value(list);
                       }));
    }
    // Clears the shared table only; the Pass rows have their own delete arm. Here too, a purpose
    // without a case would be treated as a delete.
    default: {  // delete: has_arm let only this model's purposes through
      auto statement = [] { return db_crud::blocking::clear_all_sharedpasses(); };
      auto result = co_await db_call(std::move(statement));
      co_return finish(r, "Failed to delete sharedpass: ", result, reply_ok(r));
    }
  }
}

// Lists the pairs this group answers, and must match the cases in the two reply functions: a
// purpose missing here is never reached, and one missing there falls into the delete branch.
bool has_arm(RequestModel model, RequestPurpose purpose) {
  using P = RequestPurpose;
  switch (model) {
    case RequestModel::Pass:
      return purpose == P::add || purpose == P::bulkadd || purpose == P::delete_ ||
             purpose == P::readbyuid || purpose == P::readbyurl || purpose == P::readfirstthree ||
             purpose == P::searchpass;
    case RequestModel::SharedPass:
      return purpose == P::add || purpose == P::delete_ || purpose == P::readbyuid ||
             purpose == P::readbyurl;
    default:
      return false;
  }
}

}  // namespace

Task<std::optional<nlohmann::json>> credential_request_reply(JsonRequest& request) {
  // An empty result means the pair belongs to no arm here, which differs from a failure reply:
  // that one is a filled value and counts as an answer.
  if (!has_arm(request.model, request.purpose)) co_return std::nullopt;
  if (request.model == RequestModel::Pass) co_return co_await pass_reply(request);
  // Everything that is not Pass goes here, which holds only while has_arm accepts just the two
  // models.
  co_return co_await shared_pass_reply(request);
}

}  // namespace vx::frontend
