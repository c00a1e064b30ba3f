// What every credential, share and directory command puts on the wire, and
// how each ends when there is no login or the back end refuses the call.
#include <gtest/gtest.h>

#include <functional>

#include "flows/credentials/credentials_commands.hpp"
#include "flows/directory/directory_commands.hpp"
#include "creds_env.hpp"

namespace vx::testing {
namespace {

namespace cp = credentials_processing;
namespace dp = directory_processing;

// Texts that must survive the request writer: a quote, a backslash, a line
// break and a non-ASCII letter.
constexpr const char* kOdd = "a\"b\\c\nd\xC3\xA9";
constexpr const char* kOddJson = R"(a\"b\\c\nd)"
                                 "\xC3\xA9";

// One command with the endpoint it must reach and the exact text it must send. The call is a
// function that builds a new task each time, since running a task uses it up and the refusal test
// runs the same case several times.
struct CommandCase {
  const char* name;
  const char* endpoint;
  std::function<Task<std::optional<std::string>>()> call;
  std::string request;
  // The back end refuses this call for made-up uids before a script applies.
  bool needs_known_uid = false;
};

// Puts kOddJson in place of each @, so {"uid":"@"} becomes {"uid":"a\"b\\c\nd..."}. The search
// starts from the front again after each replacement and still ends, because kOddJson itself holds
// no @. A pattern must therefore not use @ for anything else.
std::string with_odd(std::string pattern) {
  for (std::size_t at; (at = pattern.find('@')) != std::string::npos;) {
    pattern.replace(at, 1, kOddJson);
  }
  return pattern;
}

// Requests are compared as text, so the order of the keys counts as well as their values. The
// login environment is looked up inside each lambda, when the command runs, and not when this list
// is built.
std::vector<CommandCase> all_commands() {
  return {
      {"getcredentials", "getcredentials",
       [] { return error_of(cp::getcredentials(test_support::test_login_env(), kOdd)); },
       with_odd(R"({"mobileno":"@"})")},
      {"addcredentials", "addcredentials",
       [] {
         // The argument "never sent" has no place in the expected request. If the command began to
         // pass it on, the exact comparison would fail.
         return error_of(cp::addcredentials(test_support::test_login_env(), "never sent", kOdd));
       },
       with_odd(R"({"credentials":"@"})")},
      {"editcredentials", "editcredentials",
       [] {
         return error_of(
             cp::editcredentials(test_support::test_login_env(), "never sent", "uid-1", kOdd));
       },
       with_odd(R"({"credentials":"@","uid":"uid-1"})"), true},
      {"deletecredentials", "deletecredentials",
       [] {
         return error_of(cp::deletecredentials(test_support::test_login_env(), "never sent", kOdd));
       },
       with_odd(R"({"uid":"@"})"), true},
      {"addsharetempcredentials", "sharesavecredtemp",
       [] {
         // The friend's number is given twice on purpose: the list must go out with its three
         // entries in the given order, repeats included. The other arguments land under keys in a
         // different order from the call, so swapped dates would show.
         return error_of(cp::addsharetempcredentials(test_support::test_login_env(), "never sent",
                                                     "cred-1", {kFriend, "+1999", kFriend},
                                                     "2026-12-26", "view", "2027-01-01", kOdd));
       },
       with_odd(R"({"credentials":"@","credentialuid":"cred-1","expiredate":"2027-01-01",)"
                R"("shareddate":"2026-12-26","sharedusermobile":["+15550200","+1999","+15550200"],)"
                R"("sharetype":"view"})")},
      {"addsharetempcredentials (nobody)", "sharesavecredtemp",
       [] {
         // Empty input is still sent in full: every key stays, with "" for a text and [] for the
         // list of users, rather than being left out or turned into null.
         return error_of(cp::addsharetempcredentials(test_support::test_login_env(), "never sent",
                                                     "", {}, "", "", "", ""));
       },
       R"({"credentials":"","credentialuid":"","expiredate":"","shareddate":"",)"
       R"("sharedusermobile":[],"sharetype":""})"},
      {"addsharesavecredentials", "sharesavecreduser",
       [] {
         return error_of(cp::addsharesavecredentials(test_support::test_login_env(), "never sent",
                                                     "share-1", kOdd));
       },
       with_odd(R"({"credentials":"@","credtempuid":"share-1"})"), true},
      {"deletesharecredentials", "sharedeletecred",
       [] {
         return error_of(
             cp::deletesharecredentials(test_support::test_login_env(), "never sent", kOdd));
       },
       with_odd(R"({"credentialuid":"@"})"), true},
      {"getsharedetailscredentials", "sharegetdetailsforcred",
       [] {
         return error_of(
             cp::getsharedetailscredentials(test_support::test_login_env(), "never sent", kOdd));
       },
       with_odd(R"({"credentialuid":"@"})")},
      {"getsharedetailscredentialsuser", "sharegetcreduser",
       [] {
         return error_of(cp::getsharedetailscredentialsuser(test_support::test_login_env(), kOdd));
       },
       with_odd(R"({"mobileno":"@"})")},
      {"getdirectory", "getuserdirectory",
       [] { return error_of(dp::getdirectory(test_support::test_login_env())); },
       R"({"nothing":"none"})"},
      {"savedirectory", "saveuserdirectory",
       [] { return error_of(dp::savedirectory(test_support::test_login_env(), kOdd, "")); },
       with_odd(R"({"mobileno":"","record":"@"})")},
  };
}

class CommandRequestsTest : public CredsTest {};

// Success of the command is not checked here, only what reached the back end. The reset at the top
// of each round is what lets the checks expect exactly one request.
TEST_F(CommandRequestsTest, EachCommandSendsExactlyItsRequestWithTheLoginToken) {
  for (const auto& command : all_commands()) {
    SCOPED_TRACE(command.name);
    backend().reset();
    run(command.call());  // the back end may refuse made-up uids; the request is what counts
    EXPECT_EQ(opened_requests(command.endpoint), std::vector<std::string>{command.request});
    auto seen = backend().requests();
    // This has to stop the test on failure, because the loop below reads seen[0].
    ASSERT_EQ(seen.size(), 1u);
    bool carried_token = false;
    for (const auto& header : seen[0]["headers"]) {
      // The header must hold the bare token with nothing in front of it. Should the header occur
      // more than once, the last one decides.
      if (header[0] == "Authorization") carried_token = header[1] == kOwnerToken;
    }
    EXPECT_TRUE(carried_token);
  }
  // Even the calls that the back end refused must not have told the pages anything.
  EXPECT_TRUE(events().take().empty());
}

// One row is stored in each local table first, so that a command clearing its table before
// checking the login would be caught by the counts at the end.
TEST_F(CommandRequestsTest, WithoutALoginEachCommandAnnouncesALogoutAndSendsNothing) {
  exec_sql("INSERT INTO EncryptedPass (uid, credentials) VALUES ('u', 'kept')");
  exec_sql("INSERT INTO Directory (dataid, mobileno, name, email) VALUES ('1', '2', 'n', 'e')");
  log_out();
  for (const auto& command : all_commands()) {
    SCOPED_TRACE(command.name);
    EXPECT_EQ(run(command.call()), internal_error("token not found error"));
    // Taking the events also empties the recorder. Without that the second command would find two
    // logouts here instead of its own one.
    EXPECT_EQ(events().take(), std::vector<PageEvent>{kTokenLogout});
  }
  EXPECT_EQ(request_count(), 0u);
  EXPECT_EQ(mirror_rows().size(), 1u);
  // The directory is emptied only after the back end has answered.
  EXPECT_EQ(count_rows("Directory"), 1);
}

// Runs every command that can be scripted against every kind of bad reply, a fresh reset and one
// scripted reply per pair.
TEST_F(CommandRequestsTest, AFailedRoundTripEndsWithItsStepText) {
  struct Refusal {
    const char* label;
    nlohmann::json reply;
    std::string error;
  };
  // An empty error marks the case where the reply opens well but is not the expected record. Its
  // text goes on with details of the missing field, so it is searched for its beginning and not
  // compared whole.
  const std::vector<Refusal> refusals = {
      {"status error, no message", {{"mode", "status_error"}}, "server status error: no message"},
      {"status error",
       {{"mode", "status_error"}, {"message", "blocked"}},
       "server status error: blocked"},
      {"no payload",
       {{"mode", "no_payload"}, {"message", "empty"}},
       "server payload is empty: empty"},
      {"not the record", {{"mode", "payload_text"}, {"text", "{}"}}, ""},
  };
  for (const auto& command : all_commands()) {
    // With a made-up uid these commands would be refused before the scripted reply is used, and
    // the error text would be a different one.
    if (command.needs_known_uid) continue;
    for (const auto& refusal : refusals) {
      SCOPED_TRACE(std::string(command.name) + " / " + refusal.label);
      backend().reset();
      backend().script(command.endpoint, nlohmann::json::array({refusal.reply}));
      auto error = run(command.call());
      ASSERT_TRUE(error.has_value());
      if (refusal.error.empty()) {
        EXPECT_NE(error->find("allinonehandling Failed to parse JSON response: missing field"),
                  std::string::npos)
            << *error;
      } else {
        EXPECT_EQ(*error, internal_error(refusal.error));
      }
    }
  }
}

}  // namespace
}  // namespace vx::testing
