/*
 * Builds the JSON text of frames bound for the browser extension. A public function copies its
 * argument into a small data record, and frame_text puts that record next to the type tag and
 * returns the text.
 */
#include "records/structs/extension_frames.hpp"

#include "records/json_forms/forms.hpp"

namespace vx {

namespace {

// The frame as an in-memory object, so its keys come out sorted.
template <class Data>
std::string frame_text(std::string_view type, const Data& data) {
  nlohmann::json frame = nlohmann::json::object();
  frame["type"] = std::string(type);
  // The record's field table gives the inner keys: client_id_frame("a1") yields
  // {"data":{"id":"a1"},"type":"client_id"}.
  frame["data"] = forms::write_value(data);
  return forms::json_value_text(frame);
}

}  // namespace

std::string client_id_frame(std::string_view id) {
  return frame_text(kClientIdFrameType, ClientIdFrameData{std::string(id)});
}

std::string init_autofill_frame(std::string_view info) {
  return frame_text(kInitAutofillFrameType, InitAutofillFrameData{std::string(info)});
}

std::string url_detected_manual_frame(std::string_view clientid) {
  return frame_text(kUrlDetectedManualFrameType, ClientIdRequestData{std::string(clientid)});
}

std::string current_tab_request_frame(std::string_view clientid) {
  return frame_text(kCurrentTabRequestFrameType, ClientIdRequestData{std::string(clientid)});
}

}  // namespace vx
