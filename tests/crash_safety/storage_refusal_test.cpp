// A database that cannot grow (a full disk: SQLite's max_page_count lowered)
// or cannot be written (a read-only data folder) answers the page's database
// request with a clear error, and everything stored before stays readable.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "page_requests/request_fixture.hpp"

namespace vx {
namespace {

using testing_front::FrontendRequestTest;

std::string pass_item(const std::string& uid, std::size_t data_size = 10) {
  return R"({"name":"n","url":"https://site.example/","onlyble":false,"data":")" +
         std::string(data_size, 'd') + R"(","passtype":"t","passperiod":"p","uid":")" + uid +
         R"("})";
}

std::string bulk_add(int from, int n, std::size_t data_size) {
  std::string r = R"({"purpose":"bulkadd","model":"Pass","data":[)";
  for (int i = 0; i < n; ++i) {
    if (i) r += ',';
    r += pass_item("bulk-" + std::to_string(from + i), data_size);
  }
  return r + "]}";
}

class StorageRefusalTest : public FrontendRequestTest {
 protected:
  void store_three() {
    for (const char* uid : {"keep-1", "keep-2", "keep-3"}) {
      auto reply = reply_to(R"({"purpose":"add","model":"Pass","data":)" + pass_item(uid) + "}");
      ASSERT_NE(reply.find(R"("result":"ok")"), std::string::npos) << reply;
    }
  }
  void expect_three_readable() {
    EXPECT_EQ(count_rows("Pass"), 3);
    for (const char* uid : {"keep-1", "keep-2", "keep-3"}) {
      auto reply = reply_to(
          std::string(R"({"purpose":"readbyuid","model":"Pass","data":{"uid":")") + uid + R"("}})");
      EXPECT_NE(reply.find(uid), std::string::npos) << reply;
    }
  }
};

TEST_F(StorageRefusalTest, FullDatabaseAnswersAnErrorAndLosesNothing) {
  store_three();
  {
    // Every connection of the pool stops growing the file where it is now.
    auto locked = db::lock_db_pool();
    ASSERT_NE(locked.pool(), nullptr);
    std::vector<db::PooledConnection> all;
    for (int i = 0; i < 4; ++i) {
      auto c = locked.pool()->get();
      ASSERT_TRUE(c.ok());
      all.push_back(std::move(c).value());
    }
    for (auto& c : all) {
      ASSERT_EQ(sqlite3_exec(c.handle(),
                             "PRAGMA max_page_count = 1; "  // clamps to the current size
                             "SELECT 1",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
    }
  }
  const std::string reply = reply_to(bulk_add(0, 400, 2000));
  EXPECT_NE(reply.find(R"("result":"error")"), std::string::npos) << reply;
  EXPECT_NE(reply.find("full"), std::string::npos) << reply;
  const std::string one =
      reply_to(R"({"purpose":"add","model":"Pass","data":)" + pass_item("big", 200000) + "}");
  EXPECT_NE(one.find(R"("result":"error")"), std::string::npos) << one;
  expect_three_readable();
  EXPECT_EQ(test_support::column_texts_on(raw(), "PRAGMA integrity_check"),
            std::vector<std::string>{"ok"});
}

TEST_F(StorageRefusalTest, ReadOnlyDataFolderAnswersAnErrorAndLosesNothing) {
  store_three();
  // Root passes every permission check: the refusal is tried as nobody.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The parent's runtime threads are not in this process: a runtime of
    // its own (the old one is left alone, its threads cannot be joined here).
    new std::shared_ptr<Runtime>(runtime_);
    runtime_ = std::make_shared<Runtime>(2, 2);
    set_runtime_handle(runtime_);
    const auto folder = home_.data_folder();
    if (::geteuid() == 0) {
      for (auto p = folder; p != home_.root().parent_path(); p = p.parent_path()) {
        (void)::chown(p.c_str(), 65534, 65534);
      }
      for (const auto& e : std::filesystem::directory_iterator(folder)) {
        (void)::chown(e.path().c_str(), 65534, 65534);
      }
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    }
    ::chmod(home_.database_file().c_str(), 0400);
    ::chmod(folder.c_str(), 0500);
    // Connections made now open the file as it is: read only.
    db::PoolSettings s;
    s.max_size = 2;
    s.wait = std::chrono::milliseconds(1000);
    db::reset_db_pool_for_tests(s);
    const std::string reply =
        reply_to(R"({"purpose":"add","model":"Pass","data":)" + pass_item("refused") + "}");
    EXPECT_NE(reply.find(R"("result":"error")"), std::string::npos) << reply;
    EXPECT_NE(reply.find("readonly"), std::string::npos) << reply;
    const std::string bulk = reply_to(bulk_add(0, 10, 10));
    EXPECT_NE(bulk.find(R"("result":"error")"), std::string::npos) << bulk;
    expect_three_readable();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's failures above";
  std::filesystem::permissions(home_.data_folder(), std::filesystem::perms::owner_all);
  expect_three_readable();
}

}  // namespace
}  // namespace vx
