#pragma once
// Page events, desktop notifications and start at login: the small helpers every component uses to reach the pages and
// the desktop. None of them fails its caller; each logs what went wrong.
#include <optional>
#include <string>

#include "logger/log_message_record.hpp"

namespace vx {

// Emits the event with its text payload to every page. Before start-up has
// stored the application handle the event is dropped without a record.
void send_to_frontend(const std::string& event, const std::string& payload);

// A desktop notification titled "Vormilex"; a failure to show it is ignored.
void send_desktop_notification(std::string body);

// Switches start at login to `start` when it is not that already.
void toggle_autostart(bool start);

// Error-report tags. No report client is configured, so they are only kept.
void set_report_tag_platformid(const std::string& platform_id);
void set_report_tag_version(const std::string& version);
void set_report_tag_mobileno(const std::string& mobileno);
std::optional<std::string> report_tag(const std::string& name);

}  // namespace vx
