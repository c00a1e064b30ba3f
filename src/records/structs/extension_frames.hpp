#pragma once

// The frames the program sends to the browser extension: {"type", "data"},
// written as compact JSON with the keys of every object in ascending order
// ("data" before "type"), so the extension sees one stable text per frame.

#include <string>
#include <string_view>

#include "records/json_forms/record_kind.hpp"

namespace vx {

// "client_id": the connection's own id, first on every connection.
struct ClientIdFrameData {
  std::string id;
  bool operator==(const ClientIdFrameData&) const = default;
};

// "initautofill": the caller's text, carried as a string and never parsed.
struct InitAutofillFrameData {
  std::string info;
  bool operator==(const InitAutofillFrameData&) const = default;
};

// "urldetectedmanual" and "currenttabrequest": the recipient's own id.
struct ClientIdRequestData {
  std::string clientid;
  bool operator==(const ClientIdRequestData&) const = default;
};

inline constexpr std::string_view kClientIdFrameType = "client_id";
inline constexpr std::string_view kInitAutofillFrameType = "initautofill";
inline constexpr std::string_view kUrlDetectedManualFrameType = "urldetectedmanual";
inline constexpr std::string_view kCurrentTabRequestFrameType = "currenttabrequest";

std::string client_id_frame(std::string_view id);
std::string init_autofill_frame(std::string_view info);
std::string url_detected_manual_frame(std::string_view clientid);
std::string current_tab_request_frame(std::string_view clientid);

}  // namespace vx

namespace vx::forms {

template <>
struct RecordTraits<ClientIdFrameData> {
  using R = ClientIdFrameData;
  static constexpr std::string_view name = "ClientIdFrameData";
  static constexpr auto fields = std::make_tuple(field("id", &R::id));
};

template <>
struct RecordTraits<InitAutofillFrameData> {
  using R = InitAutofillFrameData;
  static constexpr std::string_view name = "InitAutofillFrameData";
  static constexpr auto fields = std::make_tuple(field("info", &R::info));
};

template <>
struct RecordTraits<ClientIdRequestData> {
  using R = ClientIdRequestData;
  static constexpr std::string_view name = "ClientIdRequestData";
  static constexpr auto fields = std::make_tuple(field("clientid", &R::clientid));
};

}  // namespace vx::forms
