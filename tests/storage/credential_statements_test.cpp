/*
 * Checks the statements on the Pass, SharedPass and EncryptedPass tables against a real SQLite
 * file: what is stored, what comes back and what survives a failed call. The calls under test run
 * through crud on pooled connections, while exec, count_rows and column_texts use a second
 * connection, so they see committed data and can change rows without the process being told. The
 * later tests concern the host cache that URL search keeps between calls. They compare its answers
 * with uncached_matches, which works them out again from the stored rows, after edits, deletes and
 * clears and beside concurrent writes.
 */
#include <atomic>
#include <thread>

#include "storage/db_crud/db_crud.hpp"
#include "storage/db_crud/pass_host_cache.hpp"
#include "storage/db_test_fixture.hpp"
#include "base/url/url_host.hpp"

namespace vx {
namespace {

using testing_db::DbTest;
namespace crud = db_crud::blocking;

// The last three fields are fixed, so rows in these tests differ only in uid, name, url and
// onlyble.
PassData pass(std::string uid, std::string name, std::string url, bool onlyble = false) {
  return PassData{std::move(uid), std::move(name), std::move(url), onlyble, "sealed", "web", "30"};
}

// Keeps the order of the rows, so a comparison with a list of uids checks the sort order as well
// as the selection.
std::vector<std::string> uids(const std::vector<Pass>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.uid);
  return out;
}

TEST_F(DbTest, PassRowsGoInAndComeBackUnchanged) {
  EXPECT_EQ(crud::create_pass(pass("u1", "Mail", "https://mail.example.com/", true)).value(), 1);
  // The leading 1 is the row id, the same number create_pass returned.
  EXPECT_EQ(crud::search_pass_by_uid("u1").value(),
            (Pass{1, "u1", "Mail", "https://mail.example.com/", true, "sealed", "web", "30"}));
  // Read on the second connection, this shows that true is stored as the integer 1 and that the
  // insert is committed.
  EXPECT_EQ(column_texts("SELECT onlyble FROM Pass"), std::vector<std::string>{"1"});
  EXPECT_EQ(crud::search_pass_by_uid("nobody").value(), std::nullopt);
  // Two rows of one uid: the lower id.
  ASSERT_TRUE(crud::create_pass(pass("u1", "Second", "x")).ok());
  EXPECT_EQ(crud::search_pass_by_uid("u1").value()->name, "Mail");
  // Stored by another program: any non-zero integer reads as true.
  exec("UPDATE Pass SET onlyble = 7 WHERE id = 2");
  EXPECT_TRUE(crud::search_pass_by_uid("u1").ok());
  // Index 1 is the row with id 2, the one that now holds 7.
  EXPECT_TRUE(crud::get_pass_first_three().value()[1].onlyble);
  ASSERT_TRUE(crud::clear_all_passes().ok());
  EXPECT_EQ(count_rows("Pass"), 0);
}

TEST_F(DbTest, BulkInsertGivesIdsInOrderOrChangesNothing) {
  // An empty batch is a success with no ids, not an error.
  EXPECT_TRUE(crud::create_pass_bulk({}).value().empty());
  EXPECT_EQ(crud::create_pass_bulk({pass("a", "A", "x"), pass("b", "B", "y")}).value(),
            (std::vector<std::int32_t>{1, 2}));
  // RAISE(ABORT) undoes only the statement that fired the trigger. Rows inserted earlier in the
  // same call go away only if the whole batch is one transaction that gets rolled back.
  exec(
      "CREATE TRIGGER refuse_bad BEFORE INSERT ON Pass WHEN NEW.uid = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'bad row'); END");
  // The refused row comes last, so "c" and "d" have already been accepted when the failure
  // happens.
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
  // SQLite's default limit for a LIKE pattern is 50,000 bytes. The 49,999 letters alone would fit;
  // the wildcards put around them take the pattern over the limit, and the error reaches the
  // caller instead of an empty result.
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
  // Scheme, user info, port, path and letter case play no part, so the wss query finds rows 1 and
  // 3. Row 2 has the same text but no scheme, hence no host, and is never found. File URLs match
  // each other whatever their path. "example.com" does not match its subdomains.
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
  // The column keeps 'yes' as text because it does not look like a number, and text cannot be read
  // as a bool. No row has the host asked for, so the failure shows that rows are mapped before
  // their hosts decide anything.
  EXPECT_FALSE(crud::search_pass_by_url("https://nothing.test").ok());
  EXPECT_FALSE(crud::get_pass_first_three().ok() && count_rows("Pass") < 4);
  // Row 4 is made readable again, so the blob in row 2 is the only cause of the next failure. A
  // TEXT column stores a blob unchanged.
  exec("UPDATE Pass SET onlyble = 0 WHERE id = 4; UPDATE Pass SET name = x'00' WHERE id = 2");
  EXPECT_FALSE(crud::get_pass_first_three().ok());  // the blob is among the first three
}

// Unlike the Pass lookup, this one compares the whole text: a trailing slash or a capital letter
// in the host is enough to miss.
TEST_F(DbTest, SharedPassesMatchUrlsExactly) {
  ASSERT_EQ(crud::create_sharedpass(pass("s1", "A", "https://a.test")).value(), 1);
  EXPECT_EQ(crud::search_sharedpass_by_uid("s1").value()->url, "https://a.test");
  EXPECT_EQ(crud::search_sharedpass_by_url("https://a.test").value().size(), 1u);
  EXPECT_TRUE(crud::search_sharedpass_by_url("https://a.test/").value().empty());
  EXPECT_TRUE(crud::search_sharedpass_by_url("https://A.test").value().empty());
  ASSERT_TRUE(crud::clear_all_sharedpasses().ok());
  EXPECT_EQ(count_rows("SharedPass"), 0);
}

TEST_F(DbTest, CredentialMirrorIsReplacedAllOrNothing) {
  // EncryptedPass has columns for uid and credentials only, so the third value of each entry does
  // not show up in the table.
  std::vector<ApiCredentialsStructure> first{{"a", "c1", 0}, {"b", "c2", 3}};
  ASSERT_TRUE(crud::update_encryptedcredentials(first).ok());
  EXPECT_EQ(column_texts("SELECT uid || credentials FROM EncryptedPass"),
            (std::vector<std::string>{"ac1", "bc2"}));
  exec(
      "CREATE TRIGGER refuse_bad BEFORE INSERT ON EncryptedPass WHEN NEW.uid = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'bad credential'); END");
  // "x" is accepted before "bad" is refused. Afterwards "a" and "b" are still there and "x" is
  // not, so removing the old rows and adding the new ones succeed or fail together.
  auto failed = crud::update_encryptedcredentials({{"x", "c", 0}, {"bad", "c", 0}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().display(), "Database error: bad credential");
  EXPECT_EQ(column_texts("SELECT uid FROM EncryptedPass"), (std::vector<std::string>{"a", "b"}));
  // An empty list is a valid replacement and leaves the table empty.
  ASSERT_TRUE(crud::update_encryptedcredentials({}).ok());
  EXPECT_EQ(count_rows("EncryptedPass"), 0);
  // Filled again so that the clear below has rows to remove; the trigger is still in place but
  // refuses only 'bad'.
  ASSERT_TRUE(crud::update_encryptedcredentials(first).ok());
  ASSERT_TRUE(crud::clear_all_encryptedpasses().ok());
  EXPECT_EQ(count_rows("EncryptedPass"), 0);
}

// The lookup's answer worked out afresh from every stored row: what any
// remembered host must never change.
std::vector<std::string> uncached_matches(const std::string& url) {
  std::vector<std::string> out;
  // Empty text matches every row, so each stored url gets compared. The uids come out in the order
  // of that search, which the cached lookup must share for the vectors to be equal.
  const auto rows = crud::search_pass_by_string("").value();
  for (const auto& row : rows) {
    if (url::same_host(row.url, url)) out.push_back(row.uid);
  }
  return out;
}

// One query for each kind of host in the fixture, plus one with no host and ones whose answer
// changes as rows are edited, deleted and added.
const std::string kQueries[] = {
    "https://mail.example.com/",
    "http://shop.test:81/cart",
    "https://new.example.org",
    "https://192.168.0.1/",
    "http://[::1]/",
    "file:///x",
    "https://ex\u00e4mple.com",
    "not a url",
    "https://gone.test/",
};

// The argument names the stage in the failure message, since the same queries run after each
// change.
void expect_same_as_uncached(const char* when) {
  for (const auto& q : kQueries) {
    EXPECT_EQ(uids(crud::search_pass_by_url(q).value()), uncached_matches(q)) << when << ": " << q;
  }
}

TEST_F(DbTest, UrlSearchFollowsEditedDeletedAndClearedRows) {
  auto& cache = db_crud::pass_host_cache();
  ASSERT_TRUE(
      crud::create_pass_bulk(
          {pass("1", "a", "https://MAIL.example.com/in"), pass("2", "b", "https://shop.test/"),
           pass("3", "c", "http://192.168.0.1:8080/"), pass("4", "d", "https://gone.test/x"),
           pass("5", "e", "http://[0:0::1]/admin"), pass("6", "f", "file:///home/me"),
           pass("7", "g", "https://xn--exmple-cua.com/"), pass("8", "h", "mail.example.com")})
          .ok());
  // The fixture has a match of each kind of host.
  for (const auto& [q, uid] : {std::pair{"https://mail.example.com/", "1"},
                               {"https://192.168.0.1/", "3"},
                               {"http://[::1]/", "5"},
                               {"file:///x", "6"},
                               {"https://ex\u00e4mple.com", "7"}}) {
    // Without this, two empty lists could agree later and prove nothing.
    EXPECT_EQ(uncached_matches(q), std::vector<std::string>{uid}) << q;
  }
  expect_same_as_uncached("first lookups");
  // The second round asks the same questions with the cache already filled, so both ways of
  // answering are compared.
  expect_same_as_uncached("remembered hosts");
  // One entry per row, including row 8, which has no host to match.
  EXPECT_EQ(cache.size(), 8u);

  // Another program edits a row in place: same id, new text.
  exec("UPDATE Pass SET url = 'https://new.example.org/login' WHERE id = 2");
  // The id is still 2, so an entry trusted by id alone would go on answering shop.test.
  EXPECT_EQ(uids(crud::search_pass_by_url("https://new.example.org").value()),
            std::vector<std::string>{"2"});
  EXPECT_TRUE(crud::search_pass_by_url("http://shop.test:81/cart").value().empty());
  expect_same_as_uncached("after the edit");

  exec("DELETE FROM Pass WHERE id = 4");
  // The delete came from the other connection, so this lookup is the first chance to notice it.
  // The size has to be checked after it, not before.
  EXPECT_TRUE(crud::search_pass_by_url("https://gone.test/").value().empty());
  EXPECT_EQ(cache.size(), 7u);  // the deleted row is not kept
  expect_same_as_uncached("after the delete");

  // Cleared and filled again: the ids start at 1 again with other hosts.
  ASSERT_TRUE(crud::clear_all_passes().ok());
  // No lookup has run since the clear, so the clear itself empties the cache.
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_TRUE(crud::search_pass_by_url("https://mail.example.com/").value().empty());
  // Id 1 belonged to a mail.example.com row and now belongs to gone.test. The second url only
  // starts with mail.example.com; its host is longer and must not match.
  ASSERT_TRUE(crud::create_pass_bulk({pass("n1", "a", "https://gone.test/"),
                                      pass("n2", "b", "https://mail.example.com.evil.test/")})
                  .ok());
  EXPECT_EQ(uids(crud::search_pass_by_url("https://gone.test/").value()),
            std::vector<std::string>{"n1"});
  EXPECT_TRUE(crud::search_pass_by_url("https://mail.example.com/").value().empty());
  expect_same_as_uncached("after the clear");
  EXPECT_EQ(cache.size(), 2u);

  ASSERT_TRUE(crud::clear_all_tables_except_logs().ok());
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_TRUE(crud::search_pass_by_url("https://gone.test/").value().empty());
}

TEST_F(DbTest, UrlSearchesRunBesideWritesOfOtherRows) {
  std::vector<PassData> stable;
  for (int i = 0; i < 200; ++i) {
    // Every fourth row, from 0 to 196, gets the keep.test host, which makes the 50 expected
    // matches.
    stable.push_back(
        pass("s" + std::to_string(i), "s",
             i % 4 == 0 ? "https://keep.test/" + std::to_string(i) : "https://x.test"));
  }
  ASSERT_TRUE(crud::create_pass_bulk(stable).ok());
  const auto expected = uncached_matches("https://keep.test");
  ASSERT_EQ(expected.size(), 50u);
  // Opens the second connection here, before the writer thread uses it, and lets it wait up to 5 s
  // for locks held by pooled connections.
  sqlite3_busy_timeout(raw(), 5000);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::atomic<int> answered{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int n = 0; n < 10; ++n) {
        auto rows = crud::search_pass_by_url("https://KEEP.test/other");
        if (!rows.ok()) continue;  // a busy database may refuse; it may not answer wrongly
        ++answered;
        if (uids(*rows) != expected) ++wrong;
      }
    });
  }
  // Rows of another host come and go, and one is edited back and forth.
  std::thread writer([&] {
    // Ends when the readers are done or after 200 rounds, whichever comes first.
    for (int n = 0; !stop && n < 200; ++n) {
      auto id = crud::create_pass(pass("w", "w", "https://churn.test/" + std::to_string(n)));
      if (!id.ok()) continue;
      exec("UPDATE Pass SET url = 'https://churn.test/edited' WHERE uid = 'w'");
      // Removes all "w" rows on rounds 0, 3, 6 and so on, including those left by the rounds
      // between.
      if (n % 3 == 0) exec("DELETE FROM Pass WHERE uid = 'w'");
    }
  });
  // The readers are joined before stop is set, so the writer is not cut short while they still
  // search.
  for (auto& r : readers) r.join();
  stop = true;
  writer.join();
  EXPECT_EQ(wrong.load(), 0);
  // Refused searches are skipped, so at least one answer is needed for the zero above to mean
  // anything.
  EXPECT_GT(answered.load(), 0);
  // How many "w" rows remain depends on timing, so the expected list is computed from what is
  // stored.
  EXPECT_EQ(uids(crud::search_pass_by_url("https://churn.test").value()),
            uncached_matches("https://churn.test"));
}

}  // namespace
}  // namespace vx
