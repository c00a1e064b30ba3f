/*
 * Assembles the ApplicationContext from the built-in constants, a fixed table of four windows and
 * the update origin taken from the settings. The same origin shapes both the updater endpoint and
 * the scope in the capability table, so the two agree on the host. generate_context runs the
 * builder on a thread with a larger stack and gets the outcome back through a ContextThread on its
 * own stack. Exceptions from the builder become failure text there.
 */
#include "config/app_config.hpp"

#include <pthread.h>

#include <exception>

#include "base/settings/env_settings.hpp"

namespace vx {
namespace {

// Sets the values the four windows share. Size, visibility, decoration and the like are left for
// window_table to fill in, and a field neither of them sets keeps WindowConfig's default.
shell::WindowConfig base_window(std::string label, shell::WindowUrl url, std::string title) {
  shell::WindowConfig c;
  c.label = std::move(label);
  c.url = std::move(url);
  c.title = std::move(title);
  c.center = false;
  c.maximizable = true;
  c.minimizable = true;
  c.closable = true;
  c.focus = true;
  c.fullscreen = false;
  c.maximized = false;
  c.skip_taskbar = false;
  return c;
}

std::vector<shell::WindowConfig> window_table() {
  std::vector<shell::WindowConfig> t;

  auto splash =
      base_window("splashscreen", shell::WindowUrl::app("splashscreen.html"), kWindowTitle);
  // The other entries leave create at its default.
  splash.create = true;
  splash.width = 1024;
  splash.height = 768;
  splash.resizable = true;
  splash.visible = true;
  splash.decorations = true;
  splash.transparent = false;
  splash.always_on_top = false;
  splash.shadow = true;
  splash.incognito = false;
  t.push_back(splash);

  auto button =
      base_window("utilitybutton", shell::WindowUrl::app("utilityButton.html"), kWindowTitle);
  // Minimum and maximum height are both 60, so only the width has room to change, from 60 up to
  // 320.
  button.width = 60;
  button.height = 60;
  button.min_width = 60;
  button.min_height = 60;
  button.max_width = 320;
  button.max_height = 60;
  button.resizable = false;
  button.visible = true;
  button.decorations = false;
  button.transparent = true;
  button.always_on_top = true;
  button.shadow = false;
  button.incognito = false;
  t.push_back(button);

  auto form = base_window("utilitybuttonform", shell::WindowUrl::app("utilityButtonForms.html"),
                          kWindowTitle);
  form.width = 360;
  form.height = 420;
  form.min_width = 280;
  form.min_height = 320;
  form.max_width = 520;
  form.max_height = 600;
  form.resizable = false;
  form.visible = false;
  form.decorations = false;
  form.transparent = true;
  form.always_on_top = true;
  form.shadow = false;
  form.incognito = false;
  t.push_back(form);

  // Shows outside sites: no command bridge, no page events.
  auto webview =
      base_window("launchwebview", shell::WindowUrl::external("about:blank"), "Vormilex");
  webview.width = 1280;
  webview.height = 800;
  webview.resizable = true;
  webview.visible = false;
  webview.decorations = true;
  webview.transparent = false;
  webview.always_on_top = false;
  webview.shadow = true;
  webview.incognito = true;
  webview.bridge = false;
  t.push_back(webview);
  return t;
}

std::string update_origin() {
  std::string host = settings::update_host();
  while (!host.empty() && host.back() == '/') host.pop_back();
  if (host.rfind("https://", 0) != 0) host = "https://" + host;
  return host;
}

// Shared by two threads without a lock: the worker writes it, and generate_context reads it only
// after the join. The ok flag marks success, so a failure with an empty text is still seen as one.
struct ContextThread {
  ApplicationContext context;
  std::string failure;
  bool ok = false;
};

// No exception may leave a thread's start routine, as that would end the process, so both handlers
// store a text and leave ok false.
void* build_on_thread(void* arg) {
  auto* job = static_cast<ContextThread*>(arg);
  try {
    job->context = build_application_context();
    job->ok = true;
  } catch (const std::exception& ex) {
    job->failure = ex.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

}  // namespace

ApplicationContext build_application_context() {
  ApplicationContext c;
  c.info.identifier = kIdentifier;
  c.info.product_name = kProductName;
  c.info.version = kVersion;
  c.executable_name = kExecutableName;
  c.description = kPackageDescription;
  c.module_name = kModuleName;
  c.windows = window_table();
  c.plugins = nlohmann::json::object(
      {{"updater", nlohmann::json::object(
                       {{"endpoints", nlohmann::json::array({update_origin() + "/update.json"})},
                        {"pubkey", settings::env_or("VORMILEX_UPDATE_PUBKEY", "")}})}});
  c.capabilities = build_capability_table(update_origin());
  return c;
}

Result<ApplicationContext, std::string> generate_context() {
  ContextThread job;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0)
    return err(std::string("unable to create thread with 8MiB stack"));
  // The stack size must be set before pthread_create, which reads the attributes; destroying them
  // afterwards does not affect the running thread.
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_on_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return err(std::string("unable to create thread with 8MiB stack"));
  // Linux allows 15 characters for a thread name, and this one has 14. The handle may be used only
  // until the join.
  pthread_setname_np(thread, "vx-gen-context");
  // The join must come before any return from here on, because the worker writes into job on this
  // stack frame.
  pthread_join(thread, nullptr);
  if (!job.ok) return err(std::move(job.failure));
  return std::move(job.context);
}

}  // namespace vx
