/*
 * Reads tagged messages and authentication records from JSON. A message is an object with "type"
 * and "data" in either order, or an array of tag and data; the tag selects which variant type
 * reads the data. If the tag comes first, the data is read straight from the cursor, otherwise it
 * is parsed into a JSON value and converted once the tag is known. Codec<FrontMessage>::from_text
 * handles the outer brackets and nesting depth, and its helpers handle what lies between. The
 * public functions below wrap this codec, or read a tag, a payload or another record by itself.
 */
#include "records/structs/extension.hpp"

#include "records/json_forms/forms.hpp"

namespace vx::forms {

namespace {

// The phrase that type and length errors give as what was expected. Adjacently tagged means that
// the tag and the content are siblings in one container.
constexpr std::string_view kMessageExpected = "adjacently tagged enum FrontMessage";

// Calls read with the type of the tag's variant.
template <class Read>
auto read_variant(FrontMessageTag tag, Read read) {
  // Each case passes an empty type marker, so the callback learns the type without an object being
  // built. There is no default, which lets a compiler warn about an unhandled enumerator.
  switch (tag) {
    case FrontMessageTag::ExtensionRegister:
      return read(std::type_identity<FrontMessage::ExtensionRegister>{});
    case FrontMessageTag::AuthDataRequest:
      return read(std::type_identity<FrontMessage::AuthDataRequest>{});
    case FrontMessageTag::UrlDetected:
      return read(std::type_identity<FrontMessage::UrlDetected>{});
    case FrontMessageTag::UrlDetectedManual:
      return read(std::type_identity<FrontMessage::UrlDetectedManual>{});
    case FrontMessageTag::CurrentTabInfo:
      // Leaves the switch for the final return, so that every path returns a value. A new tag
      // without its own case would also end there and be read as CurrentTabInfo.
      break;
  }
  return read(std::type_identity<FrontMessage::CurrentTabInfo>{});
}

// Reads one data value at the cursor and stops behind it; checking what follows is the caller's
// task. The explicit return type of the lambda gives all variants one common result type, which
// read_variant needs to deduce its own.
TextResult<FrontMessage> variant_from_text(FrontMessageTag tag, JsonCursor& c) {
  return read_variant(tag, [&](auto type) -> TextResult<FrontMessage> {
    using Data = typename decltype(type)::type;
    auto r = Codec<Data>::from_text(c);
    if (!r) return err(std::move(r).error());
    return FrontMessage{std::move(*r)};
  });
}

// Counterpart of variant_from_text for data already parsed. The value is passed on by non-const
// reference, so callers should not count on its contents afterwards.
ValueResult<FrontMessage> variant_from_value(FrontMessageTag tag, nlohmann::json& data) {
  return read_variant(tag, [&](auto type) -> ValueResult<FrontMessage> {
    using Data = typename decltype(type)::type;
    auto r = Codec<Data>::from_value(data);
    if (!r) return err(std::move(r).error());
    return FrontMessage{std::move(*r)};
  });
}

// None means that the object ended before another relevant key was found.
enum class MessageKey { None, Type, Data };

// The next key that is "type" or "data"; other members are passed over.
TextResult<MessageKey> next_relevant_key(JsonCursor& c, MapWalk& walk) {
  // On Type or Data the cursor still stands before the colon, which the caller must parse. For a
  // skipped member the colon and value are consumed here: in {"x":1,"type":...} the loop passes
  // over "x" and 1, then returns Type.
  std::string key;
  for (;;) {
    auto more = walk.next_key(key);
    if (!more) return err(std::move(more).error());
    if (!*more) return MessageKey::None;
    if (key == "type") return MessageKey::Type;
    if (key == "data") return MessageKey::Data;
    if (auto colon = c.parse_colon(); !colon) return err(std::move(colon).error());
    if (auto skipped = c.skip_value(); !skipped) return err(std::move(skipped).error());
  }
}

// After both keys: a further "type" or "data" is a duplicate.
TextStatus rest_of_message(JsonCursor& c, MapWalk& walk) {
  // This also runs the walk to the end of the object, so unknown members after the pair are
  // accepted and a late duplicate still rejects a message already read.
  auto k = next_relevant_key(c, walk);
  if (!k) return err(std::move(k).error());
  if (*k == MessageKey::Type) return err(unpositioned(duplicate_field("type")));
  if (*k == MessageKey::Data) return err(unpositioned(duplicate_field("data")));
  return Unit{};
}

// Reads the inside of an object whose opening brace is already consumed. The first relevant key
// decides between direct reading and holding the data. An empty object reports "type" as missing,
// not "data".
TextResult<FrontMessage> message_from_map(JsonCursor& c) {
  MapWalk walk(c);
  auto first = next_relevant_key(c, walk);
  if (!first) return err(std::move(first).error());
  if (*first == MessageKey::None) return err(unpositioned(missing_field("type")));
  if (auto colon = c.parse_colon(); !colon) return err(std::move(colon).error());

  if (*first == MessageKey::Type) {
    auto tag = Codec<FrontMessageTag>::from_text(c);
    if (!tag) return err(std::move(tag).error());
    auto second = next_relevant_key(c, walk);
    if (!second) return err(std::move(second).error());
    // A repeated key is refused before its value is looked at, so {"type":T,"type":T} fails even
    // when both tags agree.
    if (*second == MessageKey::Type) return err(unpositioned(duplicate_field("type")));
    if (*second == MessageKey::None) return err(unpositioned(missing_field("data")));
    if (auto colon = c.parse_colon(); !colon) return err(std::move(colon).error());
    auto message = variant_from_text(*tag, c);
    if (!message) return message;
    if (auto rest = rest_of_message(c, walk); !rest) return err(std::move(rest).error());
    return message;
  }

  // "data" first: held until the tag says how to read it.
  auto data = c.parse_any();
  if (!data) return err(std::move(data).error());
  auto second = next_relevant_key(c, walk);
  if (!second) return err(std::move(second).error());
  if (*second == MessageKey::Data) return err(unpositioned(duplicate_field("data")));
  if (*second == MessageKey::None) return err(unpositioned(missing_field("type")));
  if (auto colon = c.parse_colon(); !colon) return err(std::move(colon).error());
  auto tag = Codec<FrontMessageTag>::from_text(c);
  if (!tag) return err(std::move(tag).error());
  auto message = variant_from_value(*tag, *data);
  // Errors from a held value have no place in the text, so they are wrapped as unpositioned;
  // from_text passes them to c.fix.
  if (!message) return err(unpositioned(std::move(message).error()));
  if (auto rest = rest_of_message(c, walk); !rest) return err(std::move(rest).error());
  return std::move(*message);
}

// Reads the inside of an array: the tag first, then the data. An empty array reports length 0, and
// one with only a tag reports length 1. A third element is not looked at here; the closing check
// in from_text meets it.
TextResult<FrontMessage> message_from_seq(JsonCursor& c) {
  SeqWalk walk(c);
  auto more = walk.next();
  if (!more) return err(std::move(more).error());
  if (!*more) return err(unpositioned(invalid_length(0, kMessageExpected)));
  // The tag of the array form is a string only.
  auto p = peek_value(c);
  if (!p) return err(std::move(p).error());
  // Checked before the codec runs, so a tag in another form is turned down here; the object form
  // leaves that decision to the codec.
  if (*p != '"') return err(c.error_peek("expected value"));
  auto tag = Codec<FrontMessageTag>::from_text(c);
  if (!tag) return err(std::move(tag).error());
  more = walk.next();
  if (!more) return err(std::move(more).error());
  if (!*more) return err(unpositioned(invalid_length(1, kMessageExpected)));
  return variant_from_text(*tag, c);
}

}  // namespace

// Entry point for a message anywhere in a JSON text. The first character selects the object or
// array form, and anything else is a type error.
TextResult<FrontMessage> Codec<FrontMessage>::from_text(JsonCursor& c) {
  auto p = peek_value(c);
  if (!p) return err(std::move(p).error());
  if (*p == '{' || *p == '[') {
    // The depth is claimed before the bracket is consumed, so deeply nested input ends in an error
    // rather than unbounded recursion.
    if (!c.enter()) return err(c.depth_error());
    c.eat();
    // The result is kept instead of returned at once, so that leave runs after failures too and
    // the depth count stays balanced.
    auto r = *p == '{' ? message_from_map(c) : message_from_seq(c);
    c.leave();
    auto end = *p == '{' ? c.end_map() : c.end_seq();
    // An error from the body takes precedence over one from the closing bracket, which is often
    // only its consequence.
    if (!r) {
      c.fix(r.error());
      return r;
    }
    if (!end) return err(std::move(end).error());
    return r;
  }
  return err(c.peek_invalid_type(kMessageExpected));
}

}  // namespace vx::forms

namespace vx {

namespace {

template <class T>
Result<T, std::string> whole_text(std::string_view text) {
  return forms::read_text<T>(text);
}

}  // namespace

Result<FrontMessage, std::string> read_front_message_text(std::string_view text) {
  return whole_text<FrontMessage>(text);
}

Result<FrontMessageTag, std::string> deserialize_front_message_tag(std::string_view text) {
  return whole_text<FrontMessageTag>(text);
}

// Reads the data of a message whose tag is already known, from a text holding only that data.
Result<FrontMessage, std::string> deserialize_front_message_variant(FrontMessageTag tag,
                                                                    std::string_view text) {
  forms::JsonCursor c(text);
  auto r = forms::variant_from_text(tag, c);
  if (!r) return err(r.error().text());
  // This function makes its own cursor, so it must check the end itself; otherwise text after a
  // valid value would go unnoticed.
  if (auto end = c.end(); !end) return err(end.error().text());
  return std::move(*r);
}

// Takes data by value because the helper needs a modifiable object; the caller's copy stays as it
// was unless moved in.
Result<FrontMessage, std::string> deserialize_front_message_content(FrontMessageTag tag,
                                                                    nlohmann::json data) {
  return forms::variant_from_value(tag, data);
}

// This and the next four readers take only the "data" part. The caller picks the type, and no tag
// is checked.
Result<FrontMessage::ExtensionRegister, std::string> read_extension_register_data(
    nlohmann::json data) {
  return forms::read_value<FrontMessage::ExtensionRegister>(std::move(data));
}
Result<FrontMessage::AuthDataRequest, std::string> read_auth_data_request_data(
    nlohmann::json data) {
  return forms::read_value<FrontMessage::AuthDataRequest>(std::move(data));
}
Result<FrontMessage::UrlDetected, std::string> read_url_detected_data(nlohmann::json data) {
  return forms::read_value<FrontMessage::UrlDetected>(std::move(data));
}
Result<FrontMessage::UrlDetectedManual, std::string> read_url_detected_manual_data(
    nlohmann::json data) {
  return forms::read_value<FrontMessage::UrlDetectedManual>(std::move(data));
}
Result<FrontMessage::CurrentTabInfo, std::string> read_current_tab_info_data(nlohmann::json data) {
  return forms::read_value<FrontMessage::CurrentTabInfo>(std::move(data));
}

// Goes from tag to name; deserialize_front_message_tag goes the other way, from JSON text to tag.
std::string_view front_message_tag_name(FrontMessageTag tag) { return forms::enum_name(tag); }

Result<RequestModel, std::string> deserialize_request_model(std::string_view text) {
  return whole_text<RequestModel>(text);
}
Result<RequestPurpose, std::string> deserialize_request_purpose(std::string_view text) {
  return whole_text<RequestPurpose>(text);
}

Result<AuthResponse, std::string> deserialize_auth_response(std::string_view text) {
  return whole_text<AuthResponse>(text);
}
// Makes the same call as deserialize_auth_response; parse_payload goes through this one.
Result<AuthResponse, std::string> read_auth_response_text(std::string_view text) {
  return whole_text<AuthResponse>(text);
}

// Turns the reader's string error into the application's error type. A reader error of "E" becomes
// an internal error with the text "Failed to parse JSON: E".
AppResult<AuthResponse> parse_payload(std::string_view text) {
  auto r = read_auth_response_text(text);
  if (!r) return err(AppError::internal("Failed to parse JSON: " + r.error()));
  return std::move(*r);
}

}  // namespace vx
