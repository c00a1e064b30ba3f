#pragma once
// Page events, desktop notifications, start at login, logout and the pages'
// log records: the small helpers every component uses to reach the pages and
// the desktop. None of them fails its caller; each logs what went wrong.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "utils/logger/log_message_record.hpp"

namespace vx {

// Emits the event with its text payload to every page. Before start-up has
// stored the application handle the event is dropped without a record.
void send_to_frontend(const std::string& event, const std::string& payload);

// The value as compact JSON on "db-event"; with an instance id, an object
// member "data" that is itself an object gets "instance_id" set to it.
void emit_db_event(const nlohmann::json& value, const std::optional<std::string>& instance_id);
// The value emit_db_event sends, before it is written as text.
nlohmann::json db_event_value(const nlohmann::json& value,
                              const std::optional<std::string>& instance_id);

// A desktop notification titled "Vormilex"; a failure to show it is ignored.
void send_desktop_notification(std::string body);

// Switches start at login to `start` when it is not that already.
void toggle_autostart(bool start);

// Origin of a logout: the pages asked, or a device check found no login.
enum class LogoutOrigin { Pages = 1, NoToken = 2 };
// Starts the database-side logout as a task; only the NoToken origin
// announces it to the pages (the pages that asked already know).
void lib_logout(LogoutOrigin origin);

// Hands a page's log record to the log writer as a task and returns at once.
void spawn_front_log(LogMessage message);

// Error-report tags. No report client is configured, so they are only kept.
void set_report_tag_platformid(const std::string& platform_id);
void set_report_tag_version(const std::string& version);
void set_report_tag_mobileno(const std::string& mobileno);
std::optional<std::string> report_tag(const std::string& name);

}  // namespace vx
