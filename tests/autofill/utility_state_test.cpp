// The utility state's commands: the stored record, the authentication record
// laid over it, the broadcast, the poisoned lock and the argument readers.
#include <gtest/gtest.h>

#include <optional>

#include "autofill/utility_fixture.hpp"
#include "support/utility_state_order.hpp"
#include "autofill/utility_state_access.hpp"

namespace vx::autofill {
namespace {

using testing::UtilityWorld;

// Compared with the answer's text and not with a parsed value, because nlohmann::json sorts its
// keys and would lose the order being checked.
const auto& kKeys = vx::testing::kUtilityStateFieldOrder;
using vx::testing::keys_in_text_order;


// The answer's text read as a value, for its members.
std::optional<nlohmann::json> state_value(const Result<std::string, std::string>& got) {
  // A failed answer gives no value, so tests check the result before they look at members.
  if (!got.ok()) return std::nullopt;
  return nlohmann::json::parse(*got);
}

// Nothing has been stored yet, so this fixes the defaults that the pages meet first, with the
// order and number of the members.
TEST(UtilityState, AfterStartTheDefaultStateWithTheAuthRecord) {
  UtilityWorld world;
  auto text = get_utility_state(world.env);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(keys_in_text_order(*text), kKeys);
  auto got = state_value(text);
  EXPECT_EQ(got->size(), 18u);
  EXPECT_EQ((*got)["maxAuthTime"], 2);
  EXPECT_EQ((*got)["chromeSessionPasses"], nlohmann::json::array());
  EXPECT_TRUE((*got)["utilityformtoopen"].is_null());
  // This part comes from the world's authentication record, whose defaults are false flags and
  // null times.
  EXPECT_EQ((*got)["authdone"],
            (nlohmann::json{
                {"mkey", false}, {"mkeytime", nullptr}, {"ble", false}, {"bletime", nullptr}}));
}

// The two directions differ on purpose: the broadcast carries the authentication record that the
// caller sent, while a later read lays the process's own record over the stored state. Here ble is
// sent as true, heard as true and read back as false.
TEST(UtilityState, SetBroadcastsWhatWasSentAndGetAnswersTheProcessAuthRecord) {
  UtilityWorld world;
  // Starts from a serialized default state, so every required key is there and only the changed
  // ones matter.
  auto args = nlohmann::json::parse(serialize_utility_state(UtilityState{}));
  args["authdone"]["ble"] = true;
  args["phone"] = "919876543210";
  args["currentTabUrl"] = "https://x.example/";  // the pages' extra key is dropped
  auto state = utility_state_from_command(nlohmann::json{{"newState", args}});
  ASSERT_TRUE(state.ok()) << state.error();

  auto set = set_utility_state(world.env, *state);
  ASSERT_TRUE(set.ok());
  // The command has nothing to return, so its success is a JSON null.
  EXPECT_TRUE(set->is_null());
  auto events = world.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "utility_state_updated");
  EXPECT_EQ(keys_in_text_order(events[0].payload), kKeys);
  EXPECT_EQ(nlohmann::json::parse(events[0].payload)["authdone"]["ble"], true);

  // States outright the value that must win over the true sent above.
  world.auth.ble = false;
  auto text = get_utility_state(world.env);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(keys_in_text_order(*text), kKeys);
  auto got = state_value(text);
  EXPECT_EQ((*got)["authdone"]["ble"], false);
  EXPECT_EQ((*got)["phone"], "919876543210");
  // Still 18 members, so the extra key neither joined the state nor pushed out another.
  EXPECT_EQ(got->size(), 18u);
  EXPECT_FALSE(got->contains("currentTabUrl"));
}

// Reading and writing must both refuse, and the refused write may neither reach the state nor be
// broadcast.
TEST(UtilityState, APoisonedLockAnswersTheLockErrorAndChangesNothing) {
  UtilityWorld world;
  // Set before the lock is poisoned and without taking it, as nothing else runs in this test.
  world.state->state.phone = "kept";
  world.state->mutex.poison_for_tests();
  // The commands put "state lock error: " before the lock's own text; the log records below carry
  // the lock's text alone.
  const std::string text = "state lock error: poisoned lock: another task failed inside";

  UtilityState next;
  next.phone = "other";
  auto set = set_utility_state(world.env, next);
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error(), text);
  auto got = get_utility_state(world.env);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), text);
  EXPECT_TRUE(world.events().empty());
  EXPECT_EQ(world.state->state.phone, "kept");
  auto logs = world.logs();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].message, "set_utility_state state lock error");
  EXPECT_EQ(logs[1].message, "get_utility_state state lock error");
  EXPECT_EQ(logs[1].object,
            (nlohmann::json{{"error", "poisoned lock: another task failed inside"}}));
}

// Poisons the lock in the real way, unlike the tests that use the helper: the exception leaves the
// scope while the guard is held, and the guard's destruction during unwinding marks the lock.
TEST(UtilityState, AHolderThatFailsPoisonsTheLock) {
  UtilityWorld world;
  try {
    auto guard = world.state->mutex.lock_checked();
    ASSERT_TRUE(guard.ok());
    throw std::runtime_error("writer failed halfway");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(get_utility_state(world.env).ok());
}

// The returned text must be that of a default state, so a caller can pass it on without reading
// the state again.
TEST(UtilityState, LogoutResetsToTheDefaultStateAndGivesItsText) {
  UtilityWorld world;
  // Two fields are moved off their defaults, so the comparison at the end proves a reset.
  world.state->state.pass = "secret pass";
  world.state->state.urlDetected = true;
  auto text = reset_utility_state(*world.state);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, serialize_utility_state(UtilityState{}));
  EXPECT_EQ(world.state->state, UtilityState{});
}

TEST(UtilityState, LogoutWithAPoisonedLockKeepsTheState) {
  UtilityWorld world;
  world.state->state.phone = "kept";
  world.state->mutex.poison_for_tests();
  auto text = reset_utility_state(*world.state);
  ASSERT_FALSE(text.ok());
  // Here the lock's text comes without the prefix that the two commands add.
  EXPECT_EQ(text.error(), "poisoned lock: another task failed inside");
  EXPECT_EQ(world.state->state.phone, "kept");
}

// The three record readers of command arguments, with the bridge's texts.
struct ReaderCase {
  const char* name;
  nlohmann::json args;
  std::string reader;                      // "state", "authdone", "windowtoopen"
  std::optional<std::string> error_start;  // none: accepted
};

// The three readers give different record types, so the inner function reduces each result to a
// plain success or its error text. A reader name other than "state" or "authdone" goes to the menu
// action reader.
Result<Unit, std::string> read_with(const ReaderCase& c) {
  auto unit = [](auto r) -> Result<Unit, std::string> {
    if (r) return Unit{};
    return err(std::move(r).error());
  };
  if (c.reader == "state") return unit(utility_state_from_command(c.args));
  if (c.reader == "authdone") return unit(auth_done_struct_from_command(c.args));
  return unit(utility_button_menu_item_action_from_command(c.args));
}

// Erasing a key that is not there changes nothing. The "object" case relies on this: currentTabUrl
// is no member of the state, so the complete object is sent.
nlohmann::json state_without(const std::string& key) {
  auto v = nlohmann::json::parse(serialize_utility_state(UtilityState{}));
  v.erase(key);
  return v;
}

// Lists the state's values by position, in field order, and cuts from the end: 17 drops the last
// field, while 18 keeps them all.
nlohmann::json state_array(std::size_t n) {
  // Needs the ordered type, because a plain json object would give the values in alphabetical
  // order of their keys.
  auto ordered = nlohmann::ordered_json::parse(serialize_utility_state(UtilityState{}));
  nlohmann::json arr = nlohmann::json::array();
  // Each value goes through its text to turn from the ordered type into the plain one that the
  // arguments use.
  for (auto& [k, v] : ordered.items()) arr.push_back(nlohmann::json::parse(v.dump()));
  while (arr.size() > n) arr.erase(arr.size() - 1);
  return arr;
}

// A record may come as an object or as an array by position. An object may leave out a nullable
// key but not a required one, and an array must have its full length.
std::vector<ReaderCase> reader_cases() {
  return {
      {"object", {{"newState", state_without("currentTabUrl")}}, "state", std::nullopt},
      {"array_of_18", {{"newState", state_array(18)}}, "state", std::nullopt},
      {"nullable_key_missing",
       {{"newState", state_without("personalInfo")}},
       "state",
       std::nullopt},
      {"required_key_missing",
       {{"newState", state_without("chromeSessionPasses")}},
       "state",
       "invalid args `newState` for command `set_utility_state`: missing field "
       "`chromeSessionPasses`"},
      {"array_too_short",
       {{"newState", state_array(17)}},
       "state",
       "invalid args `newState` for command `set_utility_state`: invalid length 17"},
      {"number",
       {{"newState", 5}},
       "state",
       "invalid args `newState` for command `set_utility_state`: invalid type"},
      {"string",
       {{"newState", "x"}},
       "state",
       "invalid args `newState` for command `set_utility_state`: invalid type"},
      // The bridge's lookup text inside the reader's frame, as every record
      // argument of the dispatcher answers it.
      {"state_key_missing", nlohmann::json::object(), "state",
       "invalid args `newState` for command `set_utility_state`: command set_utility_state "
       "missing required key newState"},
      {"authdone_array",
       {{"authdone", nlohmann::json::array({true, nullptr, false, nullptr})}},
       "authdone",
       std::nullopt},
      {"action_string", {{"windowtoopen", "BioMetric"}}, "windowtoopen", std::nullopt},
      {"action_object",
       {{"windowtoopen", {{"UserDetails", nullptr}}}},
       "windowtoopen",
       std::nullopt},
      {"action_unknown",
       {{"windowtoopen", "Settings"}},
       "windowtoopen",
       "invalid args `windowtoopen` for command `openutilitybuttonformwindow`: unknown variant "
       "`Settings`"},
  };
}

class ArgumentReaders : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ArgumentReaders, AcceptOrRefuseWithTheBridgeText) {
  const auto& c = GetParam();
  auto r = read_with(c);
  // No expected error means that the arguments must be accepted, and there is no text left to
  // compare.
  if (!c.error_start) {
    EXPECT_TRUE(r.ok()) << r.error();
    return;
  }
  ASSERT_FALSE(r.ok());
  // Only the start is compared, so a case need not spell out what follows, such as the rest of the
  // text after "invalid type". An error shorter than expected compares as unequal.
  EXPECT_EQ(r.error().substr(0, c.error_start->size()), *c.error_start) << r.error();
}

INSTANTIATE_TEST_SUITE_P(Cases, ArgumentReaders, ::testing::ValuesIn(reader_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vx::autofill
