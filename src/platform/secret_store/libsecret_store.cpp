#include "platform/secret_store/libsecret_store.hpp"

#include <libsecret/secret.h>

#include <algorithm>
#include <functional>

#include "utils/settings/env_settings.hpp"

namespace vx::secret_store {
namespace {

const SecretSchema* vormilex_schema() {
  static const SecretSchema schema = {"com.kastorvin.vormilex.Secret",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"folder", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

std::string take_error(GError* error, const char* what) {
  std::string text = std::string("Secret Service ") + what + " failed";
  if (error) {
    text += ": ";
    text += error->message ? error->message : "unknown error";
    g_error_free(error);
  }
  return text;
}

std::string no_answer(const char* what, std::chrono::milliseconds wait) {
  return std::string("Secret Service ") + what + " failed: no Secret Service answered within " +
         std::to_string(wait.count()) + " ms";
}

// Starts one asynchronous libsecret call with the given cancellable and
// completion callback.
using StartCall = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

struct PendingReply {
  GAsyncResult* result = nullptr;
};

void on_reply(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  static_cast<PendingReply*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
}

gboolean on_deadline(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

// Iterates the context until the reply came or the wait is over.
void run_until_reply(GMainContext* context, const PendingReply& pending,
                     std::chrono::milliseconds wait) {
  bool over = false;
  GSource* timer = g_timeout_source_new(static_cast<guint>(std::max<long long>(wait.count(), 1)));
  g_source_set_callback(timer, on_deadline, &over, nullptr);
  g_source_attach(timer, context);
  while (!pending.result && !over) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
}

// Runs the call on a private main context of this thread and gives it at most
// `wait`: a keyring daemon that waits on an unlock prompt nobody answers would
// otherwise hold start-up for good. Yields the call's result (owned), or null
// when no answer came in time (the call is then cancelled and given up).
GAsyncResult* call_with_time_limit(const StartCall& start, std::chrono::milliseconds wait) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GCancellable* cancellable = g_cancellable_new();
  auto* pending = new PendingReply;
  start(cancellable, on_reply, pending);
  run_until_reply(context, *pending, wait);
  const bool in_time = pending->result != nullptr;
  if (!in_time) {
    // Let the cancelled call finish so that nothing of it is left behind.
    g_cancellable_cancel(cancellable);
    run_until_reply(context, *pending, std::min(wait, std::chrono::milliseconds(1000)));
  }
  g_main_context_pop_thread_default(context);
  g_object_unref(cancellable);
  GAsyncResult* result = pending->result;
  // A call that did not even end when cancelled may still report into
  // `pending` should its context ever run again; it is left to it.
  if (result) delete pending;
  g_main_context_unref(context);
  if (!in_time && result) {
    g_object_unref(result);
    return nullptr;
  }
  return result;
}

class LibsecretStore final : public SecretStore {
 public:
  LibsecretStore(std::string folder, std::chrono::milliseconds reply_wait)
      : folder_(std::move(folder)), reply_wait_(reply_wait) {}

  AppResult<std::optional<std::string>> lookup(const std::string& name) override {
    auto start = [this, &name](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
      secret_password_lookup(vormilex_schema(), cancellable, done, data, "folder", folder_.c_str(),
                             "name", name.c_str(), nullptr);
    };
    GAsyncResult* reply = call_with_time_limit(start, reply_wait_);
    if (!reply) return err(AppError::internal(no_answer("lookup", reply_wait_)));
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_finish(reply, &error);
    g_object_unref(reply);
    if (error) return err(AppError::internal(take_error(error, "lookup")));
    if (!secret) return std::optional<std::string>{};
    std::string value(secret);
    secret_password_free(secret);
    return std::optional<std::string>(std::move(value));
  }

  AppResult<Unit> store(const std::string& name, const std::string& secret) override {
    std::string label = "Vormilex Desktop " + name;
    auto start = [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
      secret_password_store(vormilex_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                            secret.c_str(), cancellable, done, data, "folder", folder_.c_str(),
                            "name", name.c_str(), nullptr);
    };
    GAsyncResult* reply = call_with_time_limit(start, reply_wait_);
    if (!reply) return err(AppError::internal(no_answer("store", reply_wait_)));
    GError* error = nullptr;
    gboolean stored = secret_password_store_finish(reply, &error);
    g_object_unref(reply);
    if (error || !stored) return err(AppError::internal(take_error(error, "store")));
    return Unit{};
  }

  std::string_view kind() const override { return "secret service"; }

 private:
  std::string folder_;
  std::chrono::milliseconds reply_wait_;
};

}  // namespace

std::chrono::milliseconds secret_service_wait() {
  return settings::env_seconds("VORMILEX_SECRET_SERVICE_WAIT_S", std::chrono::seconds(10));
}

std::shared_ptr<SecretStore> make_libsecret_store(std::string installation_folder,
                                                  std::chrono::milliseconds reply_wait) {
  return std::make_shared<LibsecretStore>(std::move(installation_folder), reply_wait);
}

}  // namespace vx::secret_store
