// What the program does with each message an extension client sends.
#include <gtest/gtest.h>

#include "support/extension_link_world.hpp"
#include "records/structs/extension_frames.hpp"

namespace vx::testing {
namespace {

using vx::testing::RecordedLog;

// Sends JSON texts over real connections and checks what the server makes of them: log records,
// recorded hand-offs, page events, and the frames or closes the client sees. A message passes
// through parsing, then a record of its kind, and then its effect, which for detected addresses
// depends on a login token. The connection's own id is used for the effect even when the message
// names another. Most loops clear the log before sending, so that a wait cannot be met by an older
// record. Hand-offs and events are never cleared and are counted upwards instead.
constexpr const char* kDisconnected = "WebSocketServer client disconnected";

// Returns the earliest record with exactly this text, as a copy, or nullopt if there is none. It
// does not wait, so callers first wait for a record that is written no earlier.
std::optional<RecordedLog> first_record(LinkWorld& world, const std::string& message) {
  auto seen = world.log().with_message(message);
  if (seen.empty()) return std::nullopt;
  return seen.front();
}

// The role must be exactly "extension": capitals, a trailing space, null and a missing role all
// end the connection.
TEST(Messages, RegistrationRoles) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  LinkWorld world;
  ASSERT_TRUE(world.server());
  struct Case {
    const char* name;
    const char* data;
    bool accepted;
    nlohmann::json role;
  } cases[] = {
      {"extension", R"({"role":"extension"})", true, "extension"},
      {"capital", R"({"role":"Extension"})", false, "Extension"},
      {"absent", R"({})", false, nullptr},
      {"null", R"({"role":null})", false, nullptr},
      {"spaced", R"({"role":"extension "})", false, "extension "},
  };
  for (const auto& c : cases) {
    world.log().clear();
    auto connected = world.connect(c.name, false);
    ASSERT_EQ(connected.value("event", ""), "connected") << c.name << connected;
    const std::string id = connected["client_id"];
    // The id frame arrives before any registration has been sent, so a client knows its id
    // whatever role it later claims.
    EXPECT_EQ(connected["first_frame"], client_id_frame(id));
    world.send_text(c.name, std::string(R"({"type":"extensionregister","data":)") + c.data + "}");
    ASSERT_TRUE(world.log().wait_for("WebSocketServer extensionregister received")) << c.name;
    auto received = first_record(world, "WebSocketServer extensionregister received");
    // The role is logged as it was sent, even when refused. A missing role and an explicit null
    // both show up as null.
    EXPECT_EQ(received->object, (nlohmann::json{{"clientid", id}, {"role", c.role}})) << c.name;
    if (c.accepted) {
      // Acceptance is answered by repeating the id frame, with the id unchanged.
      auto again = world.fake().wait_event("frame", c.name);
      ASSERT_TRUE(again) << c.name;
      EXPECT_EQ((*again)["text"], client_id_frame(id));
      // A second registration gets the same id once more.
      world.send_text(c.name, std::string(R"({"type":"extensionregister","data":)") + c.data + "}");
      auto third = world.fake().wait_event("frame", c.name);
      ASSERT_TRUE(third) << c.name;
      EXPECT_EQ((*third)["text"], client_id_frame(id));
      EXPECT_EQ(world.log().count(kDisconnected), 0u);
      EXPECT_TRUE(world.server()->clients().find(id) != nullptr);
    } else {
      auto closed = world.fake().wait_event("closed", c.name);
      ASSERT_TRUE(closed) << c.name;
      // 1005 is never sent on the wire: a WebSocket endpoint reports it locally when the close
      // frame carried no code.
      EXPECT_EQ((*closed)["code"], 1005) << "a close frame without status code: " << *closed;
      ASSERT_TRUE(world.log().wait_for(kDisconnected)) << c.name;
      auto dropped = first_record(world, kDisconnected);
      EXPECT_EQ(dropped->level, LogLevel::Warning);
      EXPECT_EQ(
          dropped->object,
          (nlohmann::json{{"clientid", id}, {"reason", "invalid role for extension websocket"}}));
      // Polled, because the client may leave the table slightly after the log line is written.
      EXPECT_TRUE(eventually([&] { return world.server()->clients().find(id) == nullptr; }));
    }
  }
}

// One message and the record it must produce. A null object means that the record must carry no
// object at all, not an object with null in it.
struct KindCase {
  const char* label;
  std::string text;  // "%ID%" stands for the connection's id
  const char* record;
  nlohmann::json object;
  LogLevel level = LogLevel::Info;
};

// Replaces every placeholder, searching from the start after each replacement. This ends because
// ids are six letters or digits; an id containing "%ID%" would loop forever.
std::string with_id(std::string text, const std::string& id) {
  for (auto at = text.find("%ID%"); at != std::string::npos; at = text.find("%ID%"))
    text.replace(at, 4, id);
  return text;
}

// Goes through text to reach placeholders at any depth; dump() yields a string, so the call picks
// the overload above. An id needs no JSON escaping, so the result parses again.
nlohmann::json with_id(nlohmann::json value, const std::string& id) {
  return nlohmann::json::parse(with_id(value.dump(), id));
}

// All cases share one connection, so none of them may end it, not even the one that is logged as
// an error.
TEST(Messages, EachKindWritesItsRecord) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  LinkWorld world;
  ASSERT_TRUE(world.server());
  auto connected = world.connect("kinds");
  ASSERT_EQ(connected.value("event", ""), "connected");
  const std::string id = connected["client_id"];

  const std::vector<KindCase> cases = {
      {"authdata",
       R"({"type":"authdata","data":{"clientid":"%ID%","checkauth":true}})",
       "WebSocketServer Received AuthData with checkauth: {}, clientid: {}",
       {{"checkauth", true}, {"clientid", "%ID%"}}},
      {"urldetected",
       R"({"data":{"weburl":"https://user:pw@Shop.example:8443/cart?session=s3cr3t#x","tabid":"17","clientid":"%ID%"},"type":"urldetected"})",
       "WebSocketServer Received UrlDetectedPass with  weburl {}",
       {{"clientid", "%ID%"}, {"tabid", "17"}, {"weburl", "https://shop.example:8443"}}},
      {"urldetectedmanual",
       R"({"type":"urldetectedmanual","data":{"clientid":"%ID%","tabid":"3","weburl":"not a url"}})",
       "WebSocketServer Received UrlDetectedManual with  weburl {}",
       {{"clientid", "%ID%"}, {"tabid", "3"}, {"weburl", "[invalid url]"}}},
      {"currenttabinfo",
       R"({"type":"currenttabinfo","data":{"clientid":"%ID%"}})",
       "WebSocketServer Received CurrentTabInfo with clientid: {}, tabid: {}, weburl: {}",
       {{"clientid", "%ID%"}, {"tabid", nullptr}, {"weburl", nullptr}}},
      {"manual empty",
       R"({"type":"urldetectedmanual","data":{"clientid":"%ID%","tabid":"3","weburl":""}})",
       "WebSocketServer process_message UrlDetectedManual weburl is empty", nullptr,
       LogLevel::Error},
  };
  for (const auto& c : cases) {
    world.log().clear();
    world.send_text("kinds", with_id(c.text, id));
    ASSERT_TRUE(world.log().wait_for(c.record)) << c.label;
    auto r = first_record(world, c.record);
    EXPECT_FALSE(r->console) << c.label;
    EXPECT_EQ(r->file, "src/utils/websocketserver") << c.label;
    EXPECT_EQ(r->level, c.level) << c.label;
    if (c.object.is_null()) {
      EXPECT_FALSE(r->object) << c.label;
    } else {
      EXPECT_EQ(r->object, with_id(c.object, id)) << c.label;
    }
    // Found without waiting, so this record has to be written before the one for the message's
    // kind.
    auto called = first_record(world, "WebSocketServer process_message called");
    ASSERT_TRUE(called) << c.label;
    EXPECT_EQ(called->object, (nlohmann::json{{"clientid", id}}));
  }
  // Nobody was logged in: nothing was handed off, no address went anywhere.
  EXPECT_TRUE(world.recorders().hand_off_list().empty());
  for (auto& s : world.log().records()) {
    EXPECT_EQ(s.message.find("s3cr3t"), std::string::npos) << s.message;
    if (s.object) {
      EXPECT_EQ(s.object->dump().find("s3cr3t"), std::string::npos);
    }
  }
  EXPECT_EQ(world.registered(), 1u);
}

// Sends the same kinds of message before and after a token is set; the token alone decides whether
// an address is handed on.
TEST(Messages, DetectedAddressesReachTheHandOffOnlyWhenLoggedIn) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  LinkWorld world;
  ASSERT_TRUE(world.server());
  auto connected = world.connect("pages");
  ASSERT_EQ(connected.value("event", ""), "connected");
  const std::string id = connected["client_id"];
  const std::string console_line =
      "WebSocketServer process_message UrlDetected token not set: unknown";

  // Not logged in: the console line, no hand-off.
  world.send_text("pages", R"({"type":"urldetected","data":{"clientid":")" + id +
                               R"(","tabid":"1","weburl":"https://a.example/x"}})");
  ASSERT_TRUE(world.log().wait_for(console_line));
  EXPECT_TRUE(world.log().with_message(console_line)[0].console);
  // A single space is not an empty address, so it gets past the empty check and reaches the login
  // check. The manual kind logs the same console line as the automatic one.
  world.send_text(
      "pages", R"({"type":"urldetectedmanual","data":{"clientid":"x","tabid":"1","weburl":" "}})");
  // The first line is still in the log, so waiting for one would succeed at once; two are needed.
  ASSERT_TRUE(world.log().wait_for_count(console_line, 2));
  EXPECT_TRUE(world.recorders().hand_off_list().empty());

  world.recorders().set_token("a-token");
  // Drops the two login lines, so that the count at the end of the test covers just the messages
  // sent with a token.
  world.log().clear();
  struct Case {
    std::string text;
    // The hand-off gets the address unchanged, query included, unlike the shortened form in the
    // log. The id expected here is the connection's, even where the text says Zz9Zz9.
    HandOff expected;
    bool foreign;
  } cases[] = {
      {R"({"type":"urldetected","data":{"clientid":")" + id +
           R"(","tabid":"7","weburl":"https://a.example/login?x=1"}})",
       {"https://a.example/login?x=1", "7", id},
       false},
      // Another connection's id: handled for this connection, and noted.
      {R"({"type":"urldetected","data":{"clientid":"Zz9Zz9","tabid":"8","weburl":"https://b.example/"}})",
       {"https://b.example/", "8", id},
       true},
      {R"({"type":"urldetectedmanual","data":{"clientid":")" + id +
           R"(","tabid":"9","weburl":" "}})",
       {" ", "9", id},
       false},
  };
  std::size_t warnings = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    world.send_text("pages", cases[i].text);
    // The list keeps earlier entries, so size i + 1 means that this case added exactly one and
    // back() is the new one.
    ASSERT_TRUE(eventually([&] { return world.recorders().hand_off_list().size() == i + 1; }))
        << cases[i].text;
    auto got = world.recorders().hand_off_list().back();
    EXPECT_EQ(got.weburl, cases[i].expected.weburl);
    EXPECT_EQ(got.tabid, cases[i].expected.tabid);
    EXPECT_EQ(got.clientid, cases[i].expected.clientid);
    // The log is not cleared inside this loop, so the expected number of mismatch records runs 0,
    // 1, 1 over the three cases.
    if (cases[i].foreign) ++warnings;
    auto mismatch = world.log().with_message("WebSocketServer clientid does not match connection");
    EXPECT_EQ(mismatch.size(), warnings);
    if (!mismatch.empty()) {
      // The record names the connection's own id and leaves out the one the message claimed.
      EXPECT_EQ(mismatch[0].object, (nlohmann::json{{"clientid", id}}));
    }
  }
  EXPECT_EQ(world.log().count(console_line), 0u);
}

// The payload is rebuilt from the parsed message, not passed through: "data" comes before "type",
// a missing tabid or weburl becomes null, and a foreign clientid such as other1 is replaced by the
// connection's id. The full address is kept.
TEST(Messages, CurrentTabInfoBecomesAPageEvent) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  LinkWorld world;
  ASSERT_TRUE(world.server());
  auto connected = world.connect("tabs");
  const std::string id = connected["client_id"];
  struct Case {
    std::string data;
    std::string payload;
  } cases[] = {
      {R"({"clientid":")" + id + R"(","tabid":"5","weburl":"https://a.example/p?q=1"})",
       R"({"data":{"clientid":")" + id +
           R"(","tabid":"5","weburl":"https://a.example/p?q=1"},"type":"currenttabinfo"})"},
      {R"({"clientid":")" + id + R"("})",
       R"({"data":{"clientid":")" + id +
           R"(","tabid":null,"weburl":null},"type":"currenttabinfo"})"},
      {R"({"clientid":"other1","weburl":"https://c.example"})",
       R"({"data":{"clientid":")" + id +
           R"(","tabid":null,"weburl":"https://c.example"},"type":"currenttabinfo"})"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    world.send_text("tabs", R"({"type":"currenttabinfo","data":)" + cases[i].data + "}");
    // Events pile up across cases, so each message must add one before the last entry is read.
    ASSERT_TRUE(eventually([&] { return world.recorders().event_list().size() == i + 1; }));
    auto event = world.recorders().event_list().back();
    EXPECT_EQ(event.event, "utilitybuttonevent");
    EXPECT_EQ(event.payload, cases[i].payload);
  }
}

// A parse failure alone does not end a connection. The exceptions are bleauth, utilityregister and
// doKeyExchange, which are equally unknown here but get the client dropped; UrlDetected in the
// wrong case does not.
TEST(Messages, TextThatIsNoMessage) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  LinkWorld world;
  ASSERT_TRUE(world.server());
  struct Case {
    const char* label;
    const char* text;
    const char* error;  // the reader's text, without its position
    bool dropped;
  } cases[] = {
      {"not json", "hello there", "expected value", false},
      {"second value",
       R"({"type":"authdata","data":{"clientid":"c","checkauth":true}} {"type":"authdata"})",
       "trailing characters", false},
      {"tabid number", R"({"type":"urldetected","data":{"clientid":"c","tabid":12,"weburl":"w"}})",
       "invalid type: integer `12`, expected a string", false},
      {"checkauth text", R"({"type":"authdata","data":{"clientid":"c","checkauth":"true"}})",
       "invalid type: string \"true\", expected a boolean", false},
      {"capital type", R"({"type":"UrlDetected","data":{}})", "unknown variant `UrlDetected`",
       false},
      {"bleauth", R"({"type":"bleauth","data":{}})", "unknown variant `bleauth`", true},
      {"utilityregister", R"({"type":"utilityregister","data":{"x":1}})",
       "unknown variant `utilityregister`", true},
      {"doKeyExchange", R"({"data":null,"type":"doKeyExchange"})",
       "unknown variant `doKeyExchange`", true},
  };
  for (const auto& c : cases) {
    world.log().clear();
    // Every case opens its own connection under its label, since some cases end with theirs
    // closed.
    auto connected = world.connect(c.label);
    ASSERT_EQ(connected.value("event", ""), "connected") << c.label;
    const std::string id = connected["client_id"];
    world.send_text(c.label, c.text);
    ASSERT_TRUE(world.log().wait_until([](auto& seen) {
      for (auto& s : seen)
        if (s.message.starts_with("Failed to parse message: ")) return true;
      return false;
    })) << c.label;
    // Read without waiting, so the structured record must be written no later than the console
    // line just seen.
    auto error = first_record(world, "WebSocketServer process_message Error");
    ASSERT_TRUE(error) << c.label;
    EXPECT_EQ(error->level, LogLevel::Error);
    const std::string text = (*error->object)["error"];
    // A prefix match, because the reader adds its position to the text; that part is checked
    // separately below.
    EXPECT_TRUE(text.starts_with(c.error)) << c.label << ": " << text;
    EXPECT_NE(text.find(" at line 1 column "), std::string::npos) << text;
    bool console = false;
    // The console line must repeat the record's error text in full, position included.
    for (auto& s : world.log().records())
      if (s.console && s.message == "Failed to parse message: " + text) console = true;
    EXPECT_TRUE(console) << c.label;
    if (c.dropped) {
      auto closed = world.fake().wait_event("closed", c.label);
      ASSERT_TRUE(closed) << c.label;
      auto dropped = first_record(world, kDisconnected);
      ASSERT_TRUE(dropped) << c.label;
      EXPECT_EQ(
          dropped->object,
          (nlohmann::json{{"clientid", id},
                          {"reason", "mac utility client not allowed on extension websocket"}}));
      // The table entry is polled for, as its removal need not coincide with the close the client
      // sees.
      EXPECT_TRUE(eventually([&] { return world.server()->clients().find(id) == nullptr; }));
    } else {
      // Still served: its next message is handled.
      world.send_text(c.label, R"({"type":"authdata","data":{"clientid":"c","checkauth":false}})");
      // The earlier bad text was not authdata that parsed, so this record can come only from the
      // follow-up message.
      EXPECT_TRUE(world.log().wait_for(
          "WebSocketServer Received AuthData with checkauth: {}, clientid: {}"))
          << c.label;
      EXPECT_EQ(world.log().count(kDisconnected), 0u) << c.label;
      EXPECT_TRUE(world.server()->clients().find(id) != nullptr) << c.label;
    }
  }
}

}  // namespace
}  // namespace vx::testing
