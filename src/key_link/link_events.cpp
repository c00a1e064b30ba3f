/*
 * Turns the link's typed events into JSON for the log and for the pages. An event first becomes
 * its own record; from the record and the event's kind comes the payload, or none when the pages
 * are not to hear of it. The payload carries the record either as an object or as JSON text,
 * depending on the kind. The functions keep no state, so they can be called in any order.
 */
#include "key_link/link_events.hpp"


namespace vx::bluetooth {
namespace {

using nlohmann::json;

// An absent text becomes null, so the key is still present in the record.
json text_or_null(const std::optional<std::string>& t) { return t ? json(*t) : json(); }

// Joins several lambdas into one visitor; the using line lets overload resolution choose among
// their call operators.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
// Lets the lambdas' types be deduced, since they can't be written out.
template <class... F>
Overload(F...) -> Overload<F...>;

// The record as the log names its kind, and the page event's type.
struct Kind {
  const char* log_name;
  const char* type;
};
// Looked up by the variant's index, so the rows must stand in the order of LinkEvent's
// alternatives: AuthResponse is index 3 and takes the fourth row. A new kind needs its row at the
// same place.
Kind kind_of(const LinkEvent& e) {
  static constexpr Kind kinds[] = {
      {"DeviceConnected", "deviceConnected"}, {"DeviceDisconnected", "deviceDisconnected"},
      {"blefirstmessage", "blefirstmessage"}, {"AuthResponse", "authresponse"},
      {"CommandError", "commanderror"},       {"DeviceBusy", "devicebusy"},
      {"FingerDeleted", "fingerdeleted"},     {"EnrollResult", "enrollresult"},
  };
  return kinds[e.index()];
}

// The data may be an object or a string holding JSON; it is put in as given.
std::string page_text(const char* type, json data) {
  return json{{"data", std::move(data)}, {"type", type}}.dump();
}

}  // namespace

const char* purpose_text(Purpose p) {
  switch (p) {
    case Purpose::PassViewAuthCheck:
      // The key's firmware expects this spelling, lower-case k included.
      return "PASSVIEWAUTHCHECk";
    case Purpose::ToDeleteFinger:
      return "TODELETEFINGER";
    case Purpose::Enroll:
      return "ENROLL";
    case Purpose::None:
      // Leaves the switch to share the final return, which also covers a value outside the enum.
      break;
  }
  return "NONE";
}

// The visitor names each alternative, so a new kind of event doesn't compile until it has a record
// here.
json event_record(const LinkEvent& e) {
  return std::visit(
      Overload{
          [](const DeviceConnected& d) -> json {
            return {{"device_name", d.device_name}, {"is_connected", true}};
          },
          [](const DeviceDisconnected&) -> json {
            return {{"device_name", "No Device"}, {"is_connected", false}};
          },
          [](const FirstMessage&) -> json { return {{"blefirstmsg", true}}; },
          [](const AuthResponse& a) -> json {
            return {{"authsuccess", a.authsuccess},
                    {"commandpurpose", purpose_text(a.purpose)},
                    {"details", text_or_null(a.details)},
                    {"reason", text_or_null(a.reason)}};
          },
          [](const CommandError& c) -> json {
            return {{"commandpurpose", purpose_text(c.purpose)}, {"reason", "failedtowrite"}};
          },
          [](const DeviceBusy& b) -> json { return {{"commandpurpose", purpose_text(b.purpose)}}; },
          [](const FingerDeleted& f) -> json {
            return {{"commandpurpose", purpose_text(f.purpose)},
                    {"fingerdeleted", f.fingerdeleted},
                    {"reason", text_or_null(f.reason)}};
          },
          [](const EnrollResult& r) -> json {
            // The value is wrapped as JSON text inside the record: "03" gives details the string
            // {"value":"03"}, not an object. No value gives null.
            return {{"commandpurpose", purpose_text(Purpose::Enroll)},
                    {"details", r.value ? json(json{{"value", *r.value}}.dump()) : json()},
                    {"enrollsuccess", r.enrollsuccess},
                    {"reason", r.reason}};
          },
      },
      e);
}

namespace {
std::optional<std::string> page_payload(const LinkEvent& e, json record) {
  const char* type = kind_of(e).type;
  if (const auto* a = std::get_if<AuthResponse>(&e)) {
    // This check's record goes out as an object; a failed deletion check goes out as text, two
    // lines below.
    if (a->purpose == Purpose::PassViewAuthCheck) return page_text(type, std::move(record));
    // A check under any other purpose is not told to the pages.
    if (a->purpose != Purpose::ToDeleteFinger) return std::nullopt;
    if (!a->authsuccess) return page_text(type, json(record.dump()));
    if (a->details) return std::nullopt;
    return page_text(type, json{{"authsuccess", false},
                                {"commandpurpose", purpose_text(a->purpose)},
                                {"details", nullptr},
                                {"reason", nullptr}});
  }
  // The connection events carry their record; the command results its text.
  if (std::holds_alternative<DeviceConnected>(e) || std::holds_alternative<DeviceDisconnected>(e) ||
      std::holds_alternative<FirstMessage>(e)) {
    return page_text(type, std::move(record));
  }
  // The record becomes a string in "data", so a page has to parse twice. A busy key during an
  // enrolment gives the string {"commandpurpose":"ENROLL"}.
  return page_text(type, json(record.dump()));
}
}  // namespace

std::optional<std::string> page_event_payload(const LinkEvent& e) {
  return page_payload(e, event_record(e));
}

const char* event_log_name(const LinkEvent& e) { return kind_of(e).log_name; }

}  // namespace vx::bluetooth
