#include "program/init_setup.hpp"

#include <atomic>
#include <functional>
#include <memory>

#include "base/errors/co_try.hpp"
#include "base/runtime/guarded.hpp"
#include "channel/platform_id.hpp"
#include "program/splash_notice.hpp"
#include "program/windows.hpp"
#include "session/app_handle.hpp"
#include "session/app_log.hpp"
#include "session/page_events.hpp"

namespace vx {
namespace {

Guarded<KeyExchangeRetry> g_retry;

AppError step_failure(const std::string& prefix, const AppError& cause) {
  return AppError::internal(prefix + cause.debug_pretty());
}

// The exchange is tried again only while the user still waits on the splash.
bool splash_still_up() {
  auto app = get_app_handle();
  if (!app || !*app) return false;
  auto splash = (**app)->get_window("splashscreen");
  if (!splash) return false;
  auto visible = splash->is_visible();
  return visible && *visible;
}

}  // namespace

void set_key_exchange_retry(KeyExchangeRetry retry) { g_retry.set(std::move(retry)); }

KeyExchangeRetry key_exchange_retry() { return g_retry.get(); }

Task<AppResult<Unit>> init_setup(std::shared_ptr<const StartupEnv> env) {
  const StartupEnv& n = *env;

  // The installation key first: a keyring that holds it locked asks the
  // person now, with the splash saying why it waits, and a refusal ends the
  // start before anything is stored.
  auto asked = std::make_shared<std::atomic<bool>>(false);
  std::function<void()> before_unlock_prompt = [asked] {
    asked->store(true);
    log_record("init_setup installation key waits on the keyring unlock", LogLevel::Info, kSrcLib);
    show_splash_notice(kKeyringUnlockNotice, SplashNotice::Waiting);
  };
  VX_CO_TRYV_MAP(co_await n.prepare_installation_key(std::move(before_unlock_prompt)),
                 [&asked](const AppError& e) {
                   log_record("init_setup installation_key Error", LogLevel::Error,
                              error_object(e.display()), kSrcLib);
                   // Asked and still failing: the keyring stayed locked.
                   show_splash_notice(asked->load() ? kKeyringLockedNotice : kKeyUnavailableNotice,
                                      SplashNotice::Failed);
                   return step_failure("init_setup error installation_key,", e);
                 });
  // Unlocked: the splash no longer asks for anything.
  if (asked->load()) show_splash_notice("", SplashNotice::Waiting);

  // 1. The platform id, read or made.
  std::string platform_id;
  VX_CO_TRY_MAP(std::optional<PlatformId> stored, co_await n.read_platform_id(),
                [](const AppError& e) {
                  log_record("init_setup db_platformid_result Error", LogLevel::Error,
                             error_object(e.display()), kSrcLib);
                  return step_failure("init_setup error reading platform_id,", e);
                });
  if (stored) {
    platform_id = stored->platform_id;
  } else {
    platform_id = generate_platform_id();
    VX_CO_TRYV_MAP(co_await n.create_platform_id(platform_id), [](const AppError& e) {
      log_record("init_setup create_platform_id Error", LogLevel::Error, error_object(e.display()),
                 kSrcLib);
      return step_failure("init_setup error create_platform_id platform_id,", e);
    });
  }

  // 2. Publish it.
  co_await n.set_platform_id(platform_id);
  set_report_tag_platformid(platform_id);

  // 3. No stored key survives into a new channel.
  VX_CO_TRYV_MAP(co_await n.clear_all_encryption_keys(), [](const AppError& e) {
    log_record("init_setup clrnetworkkeydb Error", LogLevel::Error, error_object(e.display()),
               kSrcLib);
    return step_failure("init_setup error clrnetworkkeydb,", e);
  });

  // 4. Key exchange; tried again while the back end is out of reach and the
  // splash screen is still up.
  std::string key;
  const KeyExchangeRetry retry = key_exchange_retry();
  for (std::size_t attempt = 0;; ++attempt) {
    auto exchanged = co_await n.perform_key_exchange();
    if (exchanged) {
      key = std::move(exchanged).value();
      break;
    }
    log_record("init_setup keyechange_result Error", LogLevel::Error,
               error_object(exchanged.error().display()), kSrcLib);
    if (!splash_still_up()) {
      co_return err(
          step_failure("init_setup error creating keyechange_result,", exchanged.error()));
    }
    auto delay = attempt < retry.delays.size() ? retry.delays[attempt] : retry.steady;
    log_record("init_setup keyechange retry scheduled", LogLevel::Warning,
               nlohmann::json::object({{"attempt", attempt + 1}, {"delay_ms", delay.count()}}),
               kSrcLib);
    co_await sleep_for(delay);
  }

  // 5. Store the key, then 6. publish it.
  VX_CO_TRYV_MAP(co_await n.create_encryption_key(key), [](const AppError& e) {
    log_record("init_setup addencryptionleydb Error", LogLevel::Error, error_object(e.display()),
               kSrcLib);
    return step_failure("init_setup error addencryptionleydb,", e);
  });
  co_await n.set_network_key(key);

  // 7-9. The user interface.
  hide_splashscreen();
  VX_CO_TRYV_MAP(create_main_window(), [](const AppError& e) {
    log_record("init_setup main_window_create_result Error", LogLevel::Error,
               error_object(e.display()), kSrcLib);
    return step_failure("init_setup error main_window_create_result,", e);
  });
  log_record("main_window_create_result ok", LogLevel::Info, kSrcLib);
  VX_CO_TRYV_MAP(create_button_utility_window(), [](const AppError& e) {
    log_record("init_setup utility_window_create_result Error", LogLevel::Error,
               error_object(e.display()), kSrcLib);
    return step_failure("init_setup error utility_window_create_result,", e);
  });
  log_record("utility_window_create_result ok", LogLevel::Info, kSrcLib);
  release_splash_page();
  co_return Unit{};
}

}  // namespace vx
