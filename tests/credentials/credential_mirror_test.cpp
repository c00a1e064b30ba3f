// The user's sealed credentials end to end: added, fetched into the local
// mirror EncryptedPass, edited and deleted on the back end, fetched again;
// and what the mirror does when the reply or the storage goes wrong.
#include <gtest/gtest.h>

#include <thread>

#include "flows/credentials/credentials_commands.hpp"
#include "creds_env.hpp"
#include "storage/lib/db_pool.hpp"

namespace vx::testing {
namespace {

namespace cp = credentials_processing;
using Rows = std::vector<std::pair<std::string, std::string>>;
using nlohmann::json;

// Three sealed texts: a plain one, one with quotes and a backslash, and one with a line break. The
// commands must carry them as they are, through JSON and through SQL, without reading any meaning
// into them.
const std::vector<std::string> kSealed = {"v1.c2VhbGVkIG9uZQ==", "v1.\"two\"\\sealed",
                                          "v1.three\nsealed"};

class CredentialMirrorTest : public CredsTest {
 protected:
  // Adds one credential for the owner and returns the uid from the back end's answer. A failure is
  // recorded but does not stop the test, and the caller then gets an empty uid.
  std::string add(const std::string& sealed) {
    auto added = run(cp::addcredentials(test_support::test_login_env(), kOwner, sealed));
    EXPECT_TRUE(added.ok()) << added.error().to_json();
    return added ? added->uid : std::string();
  }

  // Puts a single row into Pass. Its count then tells whether a fetch left the table alone (1) or
  // cleared it (0).
  void seed_pass_row() {
    exec_sql(
        "INSERT INTO Pass (uid, name, url, onlyble, data, passtype, passperiod) "
        "VALUES ('page-row', 'n', 'https://example.test', 0, 'd', 'login', '')");
  }

  // The back end's next getcredentials reply, as a JSON text.
  void next_reply(const std::string& text) {
    backend().script("getcredentials", json::array({{{"mode", "payload_text"}, {"text", text}}}));
  }
};

// Follows three credentials through their life. The second is edited, the first deleted and the
// third left alone, so the second fetch must show a changed row, a missing row and an untouched
// one.
TEST_F(CredentialMirrorTest, AddFetchEditDeleteFetchKeepsTheMirrorOnTheLatestList) {
  seed_pass_row();
  std::vector<std::string> uids;
  for (const auto& sealed : kSealed) uids.push_back(add(sealed));
  EXPECT_EQ(opened_requests("addcredentials"),
            (std::vector<std::string>{R"({"credentials":"v1.c2VhbGVkIG9uZQ=="})",
                                      R"({"credentials":"v1.\"two\"\\sealed"})",
                                      R"({"credentials":"v1.three\nsealed"})"}));
  // Adding alone does not reach the mirror.
  EXPECT_TRUE(mirror_rows().empty());

  // The first fetch both answers the caller and fills the mirror, so the same three items are
  // checked in the reply and then in the table, in the order in which they were added.
  auto first = run(cp::getcredentials(test_support::test_login_env(), kOwner));
  ASSERT_TRUE(first.ok()) << first.error().to_json();
  EXPECT_TRUE(first->hascredentials);
  ASSERT_EQ(first->credentials.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(first->credentials[i].uid, uids[i]);
    EXPECT_EQ(first->credentials[i].credentials, kSealed[i]);
  }
  EXPECT_EQ(mirror_rows(),
            (Rows{{uids[0], kSealed[0]}, {uids[1], kSealed[1]}, {uids[2], kSealed[2]}}));

  auto edited =
      run(cp::editcredentials(test_support::test_login_env(), kOwner, uids[1], "v2.edited"));
  ASSERT_TRUE(edited.ok()) << edited.error().to_json();
  EXPECT_EQ(decrypted_edit_delete_credentials_api_to_json(*edited),
            R"({"status":"success","message":"credential edited"})");
  auto deleted = run(cp::deletecredentials(test_support::test_login_env(), kOwner, uids[0]));
  ASSERT_TRUE(deleted.ok()) << deleted.error().to_json();
  // The mirror follows only with the next fetch.
  EXPECT_EQ(mirror_rows().size(), 3u);

  auto second = run(cp::getcredentials(test_support::test_login_env(), kOwner));
  ASSERT_TRUE(second.ok()) << second.error().to_json();
  // The edited entry keeps its uid and its place before the third one. The deleted entry is gone
  // because the fetch replaces the whole list and does not merge into it.
  EXPECT_EQ(mirror_rows(), (Rows{{uids[1], "v2.edited"}, {uids[2], kSealed[2]}}));
  // The pages' own rows are not the mirror's business while there are credentials.
  EXPECT_EQ(count_rows("Pass"), 1);
  EXPECT_EQ(opened_requests("getcredentials"),
            std::vector<std::string>(2, R"({"mobileno":"+15550100"})"));
  EXPECT_TRUE(events().take().empty());
}

// Replacing the mirror must happen as a whole or not at all. In SQLite, RAISE(ABORT) undoes only
// the statement that failed, so the old rows can come back only if the delete and the earlier
// inserts are rolled back too.
TEST_F(CredentialMirrorTest, AFailingInsertInTheMiddleOfTheReplaceLeavesTheOldMirror) {
  seed_pass_row();
  const std::string kept1 = add("v1.kept-one");
  const std::string kept2 = add("v1.kept-two");
  // This fetch creates the old mirror of two rows that must survive the failed one below.
  ASSERT_TRUE(run(cp::getcredentials(test_support::test_login_env(), kOwner)).ok());
  const Rows before = mirror_rows();
  ASSERT_EQ(before.size(), 2u);

  // The new list's delete and first inserts succeed; the last insert is refused.
  add("v1.refused");
  // The trigger lets the two kept texts through and stops only at the third, which puts the
  // failure after the delete and two successful inserts.
  exec_sql(
      "CREATE TRIGGER refuse_one BEFORE INSERT ON EncryptedPass "
      "WHEN NEW.credentials = 'v1.refused' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The caller gets a general text; the word 'refused' from the storage error does not reach it.
  EXPECT_EQ(run(error_of(cp::getcredentials(test_support::test_login_env(), kOwner))),
            internal_error("Unexpected error"));
  EXPECT_EQ(mirror_rows(), before);
  EXPECT_EQ(count_rows("Pass"), 1);
}

// The flag hascredentials decides, not the list. When true, the mirror is replaced by the list,
// even an empty one, and Pass stays. When false, the mirror and Pass are both cleared and a list
// that came along is not stored, though it is still returned.
TEST_F(CredentialMirrorTest, TheReplyAloneChoosesTheMirrorStep) {
  struct Case {
    const char* label;
    std::string reply;
    Rows mirror;
    std::int64_t pass_rows;
    // The answer is the reply as it came, in the record's own key order.
    std::string answer;
  };
  // The last case shows how loosely a reply is read: keys may come in any order, and an item may
  // be an array whose values are taken by position. A repeated uid is not merged, so "d" gives two
  // mirror rows.
  const std::vector<Case> cases = {
      {"credentials, empty list",
       R"({"hascredentials":true,"message":"m","credentials":[]})",
       {},
       1,
       R"({"hascredentials":true,"message":"m","credentials":[]})"},
      {"no credentials, but a list",
       R"({"hascredentials":false,"message":"m","credentials":[)"
       R"({"uid":"a","credentials":"x","credentialsharedcount":7}]})",
       {},
       0,
       R"({"hascredentials":false,"message":"m","credentials":[)"
       R"({"uid":"a","credentials":"x","credentialsharedcount":7}]})"},
      {"the same uid twice, keys in another order, an item as an array",
       R"({"credentials":[{"credentialsharedcount":0,"credentials":"first","uid":"d"},)"
       R"(["d","second",65535]],"message":"m","hascredentials":true})",
       {{"d", "first"}, {"d", "second"}},
       1,
       R"({"hascredentials":true,"message":"m","credentials":[)"
       R"({"uid":"d","credentials":"first","credentialsharedcount":0},)"
       R"({"uid":"d","credentials":"second","credentialsharedcount":65535}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // All cases share one database, so each round first puts both tables back to one known row.
    exec_sql("DELETE FROM Pass");
    exec_sql("DELETE FROM EncryptedPass");
    seed_pass_row();
    exec_sql("INSERT INTO EncryptedPass (uid, credentials) VALUES ('old', 'old text')");
    next_reply(c.reply);
    auto reply = run(cp::getcredentials(test_support::test_login_env(), kOwner));
    ASSERT_TRUE(reply.ok()) << reply.error().to_json();
    EXPECT_EQ(mirror_rows(), c.mirror);
    EXPECT_EQ(count_rows("Pass"), c.pass_rows);
    EXPECT_EQ(decrypted_credentials_api_to_json(*reply), c.answer);
  }
}

// Shows how much survives when a storage step fails. A refused delete on the mirror leaves
// everything as it was. When clearing Pass is refused, the mirror has already been cleared and
// stays empty, so those two steps are not undone together.
TEST_F(CredentialMirrorTest, AFailingStorageStepDropsTheReplyAndKeepsWhatItCan) {
  struct Case {
    const char* label;
    bool hascredentials;
    const char* trigger;
    Rows mirror;
    std::int64_t pass_rows;
  };
  const Rows old_mirror = {{"old", "old text"}};
  const std::vector<Case> cases = {
      {"replace refused at its delete", true,
       "CREATE TRIGGER refuse BEFORE DELETE ON EncryptedPass BEGIN SELECT RAISE(ABORT, 'no'); END",
       old_mirror, 1},
      {"mirror clear refused", false,
       "CREATE TRIGGER refuse BEFORE DELETE ON EncryptedPass BEGIN SELECT RAISE(ABORT, 'no'); END",
       old_mirror, 1},
      {"page rows clear refused",
       false,
       "CREATE TRIGGER refuse BEFORE DELETE ON Pass BEGIN SELECT RAISE(ABORT, 'no'); END",
       {},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The trigger of the previous round must go first, or it would refuse the DELETE statements
    // that prepare this one.
    exec_sql("DROP TRIGGER IF EXISTS refuse");
    exec_sql("DELETE FROM Pass");
    exec_sql("DELETE FROM EncryptedPass");
    seed_pass_row();
    // The old row is needed for the failure itself: a SQLite delete trigger runs once per deleted
    // row and would not fire on an empty table.
    exec_sql("INSERT INTO EncryptedPass (uid, credentials) VALUES ('old', 'old text')");
    exec_sql(c.trigger);
    // The reply carries a new item in every case. If it ever reached the mirror, the comparison
    // with the old row or with the empty table would show it.
    next_reply(
        std::string(R"({"hascredentials":)") + (c.hascredentials ? "true" : "false") +
        R"(,"message":"m","credentials":[{"uid":"n","credentials":"new","credentialsharedcount":0}]})");
    EXPECT_EQ(run(error_of(cp::getcredentials(test_support::test_login_env(), kOwner))),
              internal_error("Unexpected error"));
    EXPECT_EQ(mirror_rows(), c.mirror);
    EXPECT_EQ(count_rows("Pass"), c.pass_rows);
  }
}

// Two fetches run at once and get lists of different lengths. Either may finish last, but the
// mirror must then hold that list alone: 300 rows or 500, and not 800 or anything between.
TEST_F(CredentialMirrorTest, OverlappingFetchesLeaveOneWholeListNeverAMix) {
  auto list_of = [](const std::string& tag, int count) {
    DecryptedCredentialsApi reply;
    reply.hascredentials = true;
    for (int i = 0; i < count; ++i) {
      reply.credentials.push_back({tag + std::to_string(i), "v1." + tag, 0});
    }
    return reply;
  };
  const auto a = list_of("a", 300);
  const auto b = list_of("b", 500);
  // Two replies are queued for one endpoint. Which fetch receives which list is left open, so the
  // checks below accept both outcomes.
  backend().script(
      "getcredentials",
      json::array({{{"mode", "payload_text"}, {"text", decrypted_credentials_api_to_json(a)}},
                   {{"mode", "payload_text"}, {"text", decrypted_credentials_api_to_json(b)}}}));
  std::optional<std::string> first, second;
  // The other thread writes first, and this thread reads it only after the join, so the variable
  // needs no lock.
  std::thread other(
      [&] { first = run(error_of(cp::getcredentials(test_support::test_login_env(), kOwner))); });
  second = run(error_of(cp::getcredentials(test_support::test_login_env(), kOwner)));
  other.join();
  EXPECT_EQ(first, std::nullopt);
  EXPECT_EQ(second, std::nullopt);
  const Rows rows = mirror_rows();
  ASSERT_TRUE(rows.size() == 300 || rows.size() == 500) << rows.size();
  // The row count names the winner, and each uid is then checked against that list in order, for
  // example a0 to a299. This catches a table with the right size but mixed rows.
  const auto& winner = rows.size() == 300 ? a : b;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].first, winner.credentials[i].uid);
  }
}

// The pool is poisoned before the fetch, so the command meets it when it turns to storage. This
// error keeps its own text, unlike the failing statements above, which end as "Unexpected error".
// TearDown resets the pool for the next test.
TEST_F(CredentialMirrorTest, APoisonedPoolEndsTheFetchWithItsText) {
  db::poison_db_pool_for_tests();
  EXPECT_EQ(run(error_of(cp::getcredentials(test_support::test_login_env(), kOwner))),
            internal_error("Mutex is poisoned"));
}

// The reply cannot be opened, so the command ends before any storage step and neither table is
// touched. Only the beginning of the error is checked, as the rest comes from the failed
// decryption.
TEST_F(CredentialMirrorTest, AFailedRoundTripLeavesBothTables) {
  seed_pass_row();
  exec_sql("INSERT INTO EncryptedPass (uid, credentials) VALUES ('old', 'old text')");
  backend().script("getcredentials", json::array({{{"mode", "wrong_key"}}}));
  auto error = run(error_of(cp::getcredentials(test_support::test_login_env(), kOwner)));
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("allinonehandling decrypted_result error: "), std::string::npos) << *error;
  EXPECT_EQ(mirror_rows(), (Rows{{"old", "old text"}}));
  EXPECT_EQ(count_rows("Pass"), 1);
}

}  // namespace
}  // namespace vx::testing
