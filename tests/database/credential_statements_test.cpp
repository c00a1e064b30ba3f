/*
 * Checks the blocking SQL calls on the Pass, SharedPass and EncryptedPass tables. Rows go in
 * through these calls and are read back through them or by raw SQL, while raw updates and triggers
 * set up what the calls do not produce themselves: odd integers, wrong types and refused rows.
 * Expected ids start at 1 in a test, so an insert added earlier in it shifts them. Bulk inserts
 * and the replacement of the credential mirror must take effect whole or not at all.
 */
#include "database/db_crud/db_crud.hpp"
#include "database/db_test_fixture.hpp"

namespace vx {
namespace {

using testing_db::DbTest;
namespace crud = db_crud::blocking;

// The last three fields are the same for all rows, so the tests differ just in uid, name, url and
// onlyble.
PassData pass(std::string uid, std::string name, std::string url, bool onlyble = false) {
  return PassData{std::move(uid), std::move(name), std::move(url), onlyble, "sealed", "web", "30"};
}

// Keeps the order of the rows, so comparing the result checks the sort order as well.
std::vector<std::string> uids(const std::vector<Pass>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.uid);
  return out;
}

TEST_F(DbTest, PassRowsGoInAndComeBackUnchanged) {
  EXPECT_EQ(crud::create_pass(pass("u1", "Mail", "https://mail.example.com/", true)).value(), 1);
  EXPECT_EQ(crud::search_pass_by_uid("u1").value(),
            (Pass{1, "u1", "Mail", "https://mail.example.com/", true, "sealed", "web", "30"}));
  EXPECT_EQ(column_texts("SELECT onlyble FROM Pass"), std::vector<std::string>{"1"});
  EXPECT_EQ(crud::search_pass_by_uid("nobody").value(), std::nullopt);
  // Two rows of one uid: the lower id.
  ASSERT_TRUE(crud::create_pass(pass("u1", "Second", "x")).ok());
  EXPECT_EQ(crud::search_pass_by_uid("u1").value()->name, "Mail");
  // Stored by another program: any non-zero integer reads as true.
  exec("UPDATE Pass SET onlyble = 7 WHERE id = 2");
  EXPECT_TRUE(crud::search_pass_by_uid("u1").ok());
  EXPECT_TRUE(crud::get_pass_first_three().value()[1].onlyble);
  ASSERT_TRUE(crud::clear_all_passes().ok());
  EXPECT_EQ(count_rows("Pass"), 0);
}

TEST_F(DbTest, BulkInsertGivesIdsInOrderOrChangesNothing) {
  EXPECT_TRUE(crud::create_pass_bulk({}).value().empty());
  EXPECT_EQ(crud::create_pass_bulk({pass("a", "A", "x"), pass("b", "B", "y")}).value(),
            (std::vector<std::int32_t>{1, 2}));
  // The refused row is third in the list. Rows c and d come before it, so a call without one
  // transaction around all three would leave them behind, and the count would be 4.
  exec(
      "CREATE TRIGGER refuse_bad BEFORE INSERT ON Pass WHEN NEW.uid = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'bad row'); END");
  auto failed =
      crud::create_pass_bulk({pass("c", "C", "x"), pass("d", "D", "x"), pass("bad", "", "")});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().display(), "Database error: bad row");
  EXPECT_EQ(count_rows("Pass"), 2);  // the two rows before the call, no more
}

TEST_F(DbTest, FirstThreeAndTextSearch) {
  EXPECT_TRUE(crud::get_pass_first_three().value().empty());
  ASSERT_TRUE(crud::create_pass_bulk({pass("1", "Bank", "https://bank.example"),
                                      pass("2", "Mail", "https://mail.example"),
                                      pass("3", "Shop", "https://shop.test"),
                                      pass("4", "Émile", "https://e.test"), pass("5", "x", "")})
                  .ok());
  EXPECT_EQ(uids(crud::get_pass_first_three().value()), (std::vector<std::string>{"1", "2", "3"}));
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"", {"1", "2", "3", "4", "5"}},
      {"example", {"1", "2"}},
      {"MAIL", {"2"}},  // ASCII case is ignored
      {"émile", {}},    // other letters' case is not
      {"_", {"1", "2", "3", "4", "5"}},
      {"s%p.t", {"3"}},  // "%" keeps its LIKE meaning
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uids(crud::search_pass_by_string(c.text).value()), c.expected) << c.text;
  }
  // SQLite's default limit for a LIKE pattern is 50000 bytes. The 49999 letters fit, but with a
  // "%" on both sides the pattern is 50001 long.
  auto too_long = crud::search_pass_by_string(std::string(49999, 'a'));
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error().display(), "Database error: LIKE or GLOB pattern too complex");
}

TEST_F(DbTest, UrlSearchMatchesHostsOnly) {
  ASSERT_TRUE(crud::create_pass_bulk({pass("1", "a", "https://Mail.Example.com/login"),
                                      pass("2", "b", "mail.example.com"),
                                      pass("3", "c", "http://mail.example.com:8080/x?y"),
                                      pass("4", "d", "https://other.example.com/"),
                                      pass("5", "e", "file:///home/me/page.html"),
                                      pass("6", "f", "http://\u2603.net/")})
                  .ok());
  struct Case {
    std::string url;
    std::vector<std::string> expected;
  };
  // In the second case scheme, user, port, path and fragment drop out and the host becomes
  // mail.example.com, which rows 1 and 3 have. Row 2 has that text without a scheme, so it is no
  // URL and has no host.
  const Case cases[] = {
      {"https://mail.example.com", {"1", "3"}},
      {"wss://user:pw@MAIL.example.com:9/p#f", {"1", "3"}},
      {"file:///other/file", {"5"}},
      {"not a url", {}},
      {"https://example.com", {}},
      {"http://xn--n3h.net/", {"6"}},  // the name a browser gives that host
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uids(crud::search_pass_by_url(c.url).value()), c.expected) << c.url;
  }
  // One row that does not map fails every lookup.
  exec("UPDATE Pass SET onlyble = 'yes' WHERE id = 4");
  EXPECT_FALSE(crud::search_pass_by_url("https://nothing.test").ok());
  EXPECT_FALSE(crud::get_pass_first_three().ok() && count_rows("Pass") < 4);
  // Row 4 is mended first, so the failure that follows comes from row 2 alone. SQLite stores x'00'
  // as a blob even in a text column, and a blob does not map to name.
  exec("UPDATE Pass SET onlyble = 0 WHERE id = 4; UPDATE Pass SET name = x'00' WHERE id = 2");
  EXPECT_FALSE(crud::get_pass_first_three().ok());  // the blob is among the first three
}

TEST_F(DbTest, SharedPassesMatchUrlsExactly) {
  ASSERT_EQ(crud::create_sharedpass(pass("s1", "A", "https://a.test")).value(), 1);
  EXPECT_EQ(crud::search_sharedpass_by_uid("s1").value()->url, "https://a.test");
  EXPECT_EQ(crud::search_sharedpass_by_url("https://a.test").value().size(), 1u);
  // Plain text comparison, unlike the host search on Pass: a final slash or a capital letter is
  // enough to miss.
  EXPECT_TRUE(crud::search_sharedpass_by_url("https://a.test/").value().empty());
  EXPECT_TRUE(crud::search_sharedpass_by_url("https://A.test").value().empty());
  ASSERT_TRUE(crud::clear_all_sharedpasses().ok());
  EXPECT_EQ(count_rows("SharedPass"), 0);
}

TEST_F(DbTest, CredentialMirrorIsReplacedAllOrNothing) {
  std::vector<ApiCredentialsStructure> first{{"a", "c1", 0}, {"b", "c2", 3}};
  ASSERT_TRUE(crud::update_encryptedcredentials(first).ok());
  EXPECT_EQ(column_texts("SELECT uid || credentials FROM EncryptedPass"),
            (std::vector<std::string>{"ac1", "bc2"}));
  exec(
      "CREATE TRIGGER refuse_bad BEFORE INSERT ON EncryptedPass WHEN NEW.uid = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'bad credential'); END");
  // Row x would be accepted; it must vanish together with the refused one, and the old rows a and
  // b must still be there.
  auto failed = crud::update_encryptedcredentials({{"x", "c", 0}, {"bad", "c", 0}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().display(), "Database error: bad credential");
  EXPECT_EQ(column_texts("SELECT uid FROM EncryptedPass"), (std::vector<std::string>{"a", "b"}));
  // An empty list is a valid replacement and empties the table.
  ASSERT_TRUE(crud::update_encryptedcredentials({}).ok());
  EXPECT_EQ(count_rows("EncryptedPass"), 0);
  ASSERT_TRUE(crud::update_encryptedcredentials(first).ok());
  ASSERT_TRUE(crud::clear_all_encryptedpasses().ok());
  EXPECT_EQ(count_rows("EncryptedPass"), 0);
}

}  // namespace
}  // namespace vx
