#include "program/wiring.hpp"

#include "commands/logout_start.hpp"
#include "commands/utility_commands.hpp"
#include "extension_link/detector/detector.hpp"
#include "extension_link/server/server_options.hpp"
#include "program/extension_link_sender.hpp"
#include "flows/login/auth_done_state.hpp"
#include "base/runtime/runtime_handle.hpp"
#include "logger/log_buffer.hpp"
#include "program/key_link_binding.hpp"
#include "program/program_services.hpp"
#include "session/page_events.hpp"
#include "session/session_state.hpp"
#include "typing/process_typing.hpp"

// Every environment of the program is bound here, each entry to the module
// that serves it. Modules never bind one another; a test builds its own.
namespace vx {

using namespace program_services;

namespace {

StartupEnv startup_env() {
  StartupEnv n;
  // The logger first: console facade and logger state, then the log database.
  n.init_logger = logger_init;
  n.logger_initialized = logger_ready;
  // Every second for the life of the process; an empty buffer costs a timer
  // wake-up and nothing else.
  n.start_log_flush_task = [] { start_periodic_log_flush(); };
  n.set_version_name = logger_set_version_name;
  // The main database: the table check on a held connection, the key that
  // seals secret columns, and the rows of the start.
  n.take_database_and_create_tables = take_main_database;
  n.prepare_installation_key = db_prepare_installation_key;
  n.clear_all_passes = db_clear_all_passes;
  n.read_platform_id = db_read_platform_id;
  n.create_platform_id = db_create_platform_id;
  n.clear_all_encryption_keys = db_clear_all_encryption_keys;
  n.create_encryption_key = db_create_encryption_key;
  // The back-end channel: the ids it seals with and the key exchange.
  n.set_platform_id = channel_set_platform_id;
  n.set_network_key = channel_set_network_key;
  n.get_network_key = channel_get_network_key;
  n.perform_key_exchange = channel_key_exchange;
  // The key link's start is bound with the link (wire_program).
  // Ctrl+click typing watches the mouse for the life of the process.
  n.setup_mouse_listener = []() -> Task<void> {
    typing::process_typing().setup_mouse_listener();
    co_return;
  };
  // The extension link's server is bound with the link (wire_program).
  return n;
}

login::LoginEnv login_env() {
  login::LoginEnv env;
  // Login, logout and authentication events go to every page.
  env.send_to_frontend = page_event;
  // The error reports name the number being logged in.
  env.set_report_tag_mobileno = set_report_tag_mobileno;
  // Every completed login looks for the browser extension.
  env.run_browser_extension_detection = [] {
    return extension_detector::run_browser_extension_detection();
  };
  return env;
}

// The extension link: detected addresses go to the utility side, its events
// to every page, and it reads the login token of the moment.
std::shared_ptr<extension_link::ExtensionLink> make_extension_link(
    const std::shared_ptr<Runtime>& runtime) {
  extension_link::LinkEnv env;
  env.handle_url_detect = commands::handle_detected_url;
  env.send_to_frontend = page_event;
  env.user_token = [] { return session::user_token(); };
  return std::make_shared<extension_link::ExtensionLink>(
      runtime->executor(), extension_link::program_server_options(), std::move(env));
}

}  // namespace

LogoutContext logout_context(login::LoginEnv login_env,
                             std::shared_ptr<bluetooth::KeyLink> key_link) {
  LogoutContext context;
  // The logout's events go to every page.
  context.send_to_frontend = page_event;
  context.reset_utility_state = reset_utility_state_on_logout;
  // AUTH_DONE goes back to its first value, announced through the login's sink.
  context.reset_auth_done = [login_env = std::move(login_env)] {
    login::reset_auth_done(login_env);
  };
  // An armed text is the user's: it goes as the login ends.
  context.disarm_typing_text = typing::disarm_process_typing;
  // The registered key is forgotten and the accepted key let go.
  context.forget_fingerprint_key = [key_link = std::move(key_link)] {
    if (key_link) key_link->forget_fingerprint_key();
  };
  return context;
}

std::shared_ptr<ProgramEnv> wire_program() {
  auto env = std::make_shared<ProgramEnv>();
  std::weak_ptr<ProgramEnv> weak = env;

  env->startup = startup_env();

  commands::CommandServices& c = env->commands;
  // The login, credential and directory flows the commands run.
  c.login = login_env();
  // The fingerprint key link: the device commands call it, the start-up
  // starts it, resetauthprocess ends its pending command, and a finger it
  // accepts is announced through the login's environment.
  // The extension link: the start-up runs it, the utility commands send
  // through it once it has a port. Neither is made without a runtime.
  if (auto runtime = try_get_runtime_handle()) {
    c.key_link = make_program_key_link(runtime, c.login);
    env->extension_link = make_extension_link(runtime);
  }
  c.extension_server = extension_server_of(env->extension_link);
  env->startup.websocket_server_run = [weak]() -> Task<void> {
    auto self = weak.lock();
    co_await extension_server_run(self ? self->extension_link : nullptr);
  };
  // Both read the environment's link at each call.
  c.login.reset_command_purpose = [weak]() -> Task<void> {
    auto self = weak.lock();
    if (self && self->commands.key_link) co_await self->commands.key_link->reset_command_purpose();
  };
  env->startup.ble_init = [weak]() -> Task<AppResult<Unit>> {
    auto self = weak.lock();
    if (self && self->commands.key_link) co_await self->commands.key_link->init();
    co_return Unit{};
  };
  // The database-side logout, with the login environment of the moment for
  // its authdone announcement.
  c.logout = [weak](AppHandle /*app*/, bool notify_pages) -> Task<void> {
    auto self = weak.lock();
    return logout(logout_context(self ? self->commands.login : login::LoginEnv{},
                                 self ? self->commands.key_link : nullptr),
                  notify_pages);
  };
  // The pages' log records go to the log writer.
  c.log_write = logger_write;
  // startinitprocess reads the settings row, or makes it.
  c.read_app_settings = db_read_app_settings;
  c.create_app_settings = db_create_app_settings;
  // The registration flows announce to the pages and, without a login token,
  // start the logout that tells them (this environment's logout entry).
  c.registration.send_to_frontend = page_event;
  c.registration.logout_no_token = [weak] {
    if (auto self = weak.lock()) {
      commands::start_logout(self->commands.logout, commands::LogoutOrigin::NoToken);
    }
  };
  return env;
}

}  // namespace vx
