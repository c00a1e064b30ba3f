// A credential shared for a time with a second user, saved by that user,
// listed from both sides and deleted, all against the fake back end.
#include <gtest/gtest.h>

#include <functional>

#include "flows/credentials/credentials_commands.hpp"
#include "creds_env.hpp"

namespace vx::testing {
namespace {

namespace cp = credentials_processing;

// Comes back under unregistereduser and gets no share, while the other recipient of the same call
// is served.
constexpr const char* kUnregistered = "+15559999";

// Both helpers switch the login before they read and leave it switched. The calls that follow run
// as that user, so the order of owner_view and friend_view in a test also decides who saves and
// who deletes.
class SharingFlowTest : public CredsTest {
 protected:
  DecryptedShareDetailsCredentialsApi owner_view(const std::string& credentialuid) {
    log_in_as(kOwnerToken);
    auto details =
        run(cp::getsharedetailscredentials(test_support::test_login_env(), kOwner, credentialuid));
    // googletest evaluates the streamed text when the check fails, so error() is not touched on a
    // good result. A failed read yields an empty struct, and the test goes on to its own checks.
    EXPECT_TRUE(details.ok()) << details.error().to_json();
    return details ? *details : DecryptedShareDetailsCredentialsApi{};
  }
  DecryptedShareDetailsCredentialsUserApi friend_view() {
    log_in_as(kFriendToken);
    auto records = run(cp::getsharedetailscredentialsuser(test_support::test_login_env(), kFriend));
    EXPECT_TRUE(records.ok()) << records.error().to_json();
    return records ? *records : DecryptedShareDetailsCredentialsUserApi{};
  }
};

TEST_F(SharingFlowTest, ShareTemporarilySaveListBothWaysAndDelete) {
  auto added = run(cp::addcredentials(test_support::test_login_env(), kOwner, "v1.owner-sealed"));
  ASSERT_TRUE(added.ok()) << added.error().to_json();
  const std::string credential = added->uid;

  // One call names two recipients. The reply sorts them: +15559999 lands in unregistereduser,
  // +15550200 in sharedetails.
  auto shared = run(cp::addsharetempcredentials(test_support::test_login_env(), kOwner, credential,
                                                {kFriend, kUnregistered}, "2026-12-26", "view",
                                                "2027-01-26", "v1.sealed-for-friend"));
  ASSERT_TRUE(shared.ok()) << shared.error().to_json();
  EXPECT_EQ(decrypted_temp_save_credentials_api_to_json(*shared),
            R"({"share":true,"message":"shared","unregistereduser":["+15559999"],)"
            R"("sharedetails":[{"credentialuid":")" +
                credential +
                R"(","sharedtype":"view","shareddate":"2026-12-26",)"
                R"("sharedusermobileno":"+15550200"}]})");

  auto as_owner = owner_view(credential);
  ASSERT_EQ(as_owner.sharedetails.size(), 1u);
  // A copy, because as_owner is assigned again below while share.uid is needed up to the delete.
  const ApiSharedDetailCredstructure share = as_owner.sharedetails[0];
  EXPECT_TRUE(share.temp);
  EXPECT_EQ(share.sharedusermobileno, kFriend);
  EXPECT_EQ(share.expiredate, "2027-01-26");
  auto listed = run(cp::getcredentials(test_support::test_login_env(), kOwner));
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->credentials.size(), 1u);
  // Two numbers were named but one share exists, so the count is 1.
  EXPECT_EQ(listed->credentials[0].credentialsharedcount, 1);

  auto as_friend = friend_view();
  EXPECT_TRUE(as_friend.share);
  EXPECT_TRUE(as_friend.saverecords.empty());
  ASSERT_EQ(as_friend.temprecords.size(), 1u);
  // The recipient gets the text that was sealed for the share, not the owner's v1.owner-sealed.
  EXPECT_EQ(as_friend.temprecords[0],
            (ApiSharedDetailCredUserstructure{share.uid, credential, "view", "2026-12-26", kOwner,
                                              "2027-01-26", "v1.sealed-for-friend"}));

  // Works because friend_view has just logged in the recipient. The share keeps its uid, and the
  // new text takes the place of the one the owner sent.
  auto saved = run(cp::addsharesavecredentials(test_support::test_login_env(), kFriend, share.uid,
                                               "v1.resealed-by-friend"));
  ASSERT_TRUE(saved.ok()) << saved.error().to_json();
  EXPECT_EQ(decrypted_share_save_credentials_user_api_to_json(*saved),
            R"({"share":true,"message":"share saved","records":{"uid":")" + share.uid +
                R"(","credentialuid":")" + credential +
                R"(","sharedtype":"view","shareddate":"2026-12-26","ownermobileno":"+15550100",)"
                R"("expiredate":"2027-01-26","credentials":"v1.resealed-by-friend"}})");

  // Saving moves the record from temprecords to saverecords; it must not show up in both.
  as_friend = friend_view();
  EXPECT_TRUE(as_friend.temprecords.empty());
  ASSERT_EQ(as_friend.saverecords.size(), 1u);
  EXPECT_EQ(as_friend.saverecords[0].credentials, "v1.resealed-by-friend");
  // Besides showing that temp has turned false, this logs the owner back in for the delete.
  as_owner = owner_view(credential);
  ASSERT_EQ(as_owner.sharedetails.size(), 1u);
  EXPECT_FALSE(as_owner.sharedetails[0].temp);

  auto removed = run(cp::deletesharecredentials(test_support::test_login_env(), kOwner, share.uid));
  ASSERT_TRUE(removed.ok()) << removed.error().to_json();
  EXPECT_EQ(decrypted_edit_delete_credentials_api_to_json(*removed),
            R"({"status":"success","message":"share deleted"})");
  // With its one detail gone, share turns false as well.
  as_owner = owner_view(credential);
  EXPECT_FALSE(as_owner.share);
  EXPECT_EQ(decrypted_share_details_credentials_api_to_json(as_owner),
            R"({"share":false,"message":"share details","sharedetails":[]})");
  EXPECT_EQ(decrypted_share_details_credentials_user_api_to_json(friend_view()),
            R"({"share":false,"message":"shares","temprecords":[],"saverecords":[]})");

  // Sharing is the back end's alone: no local table took anything.
  for (const char* table : {"SharedPass", "EncryptedSharedPass", "Pass", "Directory"}) {
    // EncryptedPass is not in the list because getcredentials stores rows there.
    EXPECT_EQ(count_rows(table), 0) << table;
  }
  EXPECT_TRUE(events().take().empty());
}

// Turns a call's typed reply into its JSON text, so that commands with different reply types fit
// the one function type in the case table below. An error passes through unchanged. The task is
// taken by value: it then lives in the coroutine's frame for as long as it is awaited.
template <class R>
Task<Result<std::string, ApiError>> answer_of(Task<Result<R, ApiError>> task,
                                              std::string (*write)(const R&)) {
  auto reply = co_await std::move(task);
  if (!reply) co_return err(std::move(reply).error());
  co_return write(*reply);
}

TEST_F(SharingFlowTest, RepliesThatReportNoShareAreAnsweredAsTheyCame) {
  // A real share, so that the fake accepts the calls that name one.
  auto added = run(cp::addcredentials(test_support::test_login_env(), kOwner, "v1.c"));
  ASSERT_TRUE(added.ok());
  ASSERT_TRUE(run(cp::addsharetempcredentials(test_support::test_login_env(), kOwner, added->uid,
                                              {kFriend}, "d", "t", "e", "v1.s"))
                  .ok());
  const auto listed = friend_view();
  ASSERT_EQ(listed.temprecords.size(), 1u);
  const std::string share = listed.temprecords[0].uid;

  struct Case {
    const char* endpoint;
    const char* token;
    std::string reply;
    // Makes the call when the case runs rather than when the table is built, since login and
    // scripted reply must be in place first.
    std::function<Task<Result<std::string, ApiError>>()> call;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"sharesavecredtemp", kOwnerToken,
       R"({"share":false,"message":"nobody","unregistereduser":["+1","+1"],"sharedetails":[]})",
       [] {
         // The repeated "+1" must come through twice: the list is passed on as it came, without
         // removing duplicates.
         return answer_of(cp::addsharetempcredentials(test_support::test_login_env(), kOwner, "c",
                                                      {}, "", "", "", ""),
                          &decrypted_temp_save_credentials_api_to_json);
       },
       R"({"share":false,"message":"nobody","unregistereduser":["+1","+1"],"sharedetails":[]})"},
      {"sharesavecreduser", kFriendToken,
       R"({"share":false,"message":"not saved","records":["","","","","","",""]})",
       [share] {
         // The reply gives records as an array of seven strings, and the answer names the same
         // seven fields in an object. Reading therefore has to accept a struct by position.
         return answer_of(
             cp::addsharesavecredentials(test_support::test_login_env(), kFriend, share, ""),
             &decrypted_share_save_credentials_user_api_to_json);
       },
       R"({"share":false,"message":"not saved","records":{"uid":"","credentialuid":"",)"
       R"("sharedtype":"","shareddate":"","ownermobileno":"","expiredate":"","credentials":""}})"},
      {"sharegetdetailsforcred", kOwnerToken,
       R"({"share":false,"message":"m","sharedetails":[)"
       R"({"uid":"s","credentialuid":"c","sharedtype":"t","shareddate":"d","expiredate":"e",)"
       R"("temp":false,"sharedusermobileno":"n"}]})",
       [] {
         // Here share is false although a detail is listed; the flag is passed on, not worked out
         // from the list.
         return answer_of(
             cp::getsharedetailscredentials(test_support::test_login_env(), kOwner, "c"),
             &decrypted_share_details_credentials_api_to_json);
       },
       R"({"share":false,"message":"m","sharedetails":[)"
       R"({"uid":"s","credentialuid":"c","sharedtype":"t","shareddate":"d","expiredate":"e",)"
       R"("temp":false,"sharedusermobileno":"n"}]})"},
      {"sharedeletecred", kOwnerToken, R"({"status":"not deleted","message":"no such share"})",
       [share] {
         // A refusal in status is still a good result here: ok() tells that a reply was read, not
         // that the share is gone.
         return answer_of(cp::deletesharecredentials(test_support::test_login_env(), kOwner, share),
                          &decrypted_edit_delete_credentials_api_to_json);
       },
       R"({"status":"not deleted","message":"no such share"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    log_in_as(c.token);
    backend().script(c.endpoint,
                     nlohmann::json::array({{{"mode", "payload_text"}, {"text", c.reply}}}));
    auto answer = run(c.call());
    ASSERT_TRUE(answer.ok()) << answer.error().to_json();
    EXPECT_EQ(*answer, c.answer);
  }
}

}  // namespace
}  // namespace vx::testing
