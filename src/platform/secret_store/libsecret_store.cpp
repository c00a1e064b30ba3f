/*
 * Turns libsecret's asynchronous calls into blocking ones and uses them to read, write and unlock
 * named secrets in the desktop's Secret Service. Each store operation wraps a libsecret call in a
 * StartCall, call_with_time_limit drives it on a private main context, and the matching finish
 * function turns the reply into a value or an error text. Finding and unlocking first collect the
 * matching items through list_items, then choose between unlocked and locked ones. The store
 * object itself keeps just its folder and its reply wait between operations.
 */
#include "platform/secret_store/libsecret_store.hpp"

#include <libsecret/secret.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "base/settings/env_settings.hpp"

namespace vx::secret_store {
namespace {

// The schema name and both attributes take part in matching, so changing one of them makes secrets
// stored earlier impossible to find.
const SecretSchema* vormilex_schema() {
  // Static because callers get a pointer to it that must stay valid; the entry with the null name
  // ends the attribute list.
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

// Consumes `error`: the text is copied out before the free, so the caller must not touch it
// afterwards. A null error is allowed, for calls that report failure without details, and gives
// just "Secret Service store failed".
std::string take_error(GError* error, const char* what) {
  std::string text = std::string("Secret Service ") + what + " failed";
  if (error) {
    text += ": ";
    text += error->message ? error->message : "unknown error";
    g_error_free(error);
  }
  return text;
}

// Names the configured wait, not the extra time spent on cancelling.
std::string no_answer(const char* what, std::chrono::milliseconds wait) {
  return std::string("Secret Service ") + what + " failed: no Secret Service answered within " +
         std::to_string(wait.count()) + " ms";
}

// Starts one asynchronous libsecret call with the given cancellable and
// completion callback.
using StartCall = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

// Lives on the heap, since a callback that comes after call_with_time_limit has given up still
// writes here.
struct PendingReply {
  GAsyncResult* result = nullptr;
};

// GIO drops its own reference once the callback returns, so one is taken here; it passes on to
// whoever called call_with_time_limit.
void on_reply(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  static_cast<PendingReply*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
}

// Only sets the flag; the loop in run_until_reply sees it after the iteration that ran this.
gboolean on_deadline(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

// Iterates the context until the reply came or the wait is over (none: no
// limit).
void run_until_reply(GMainContext* context, const PendingReply& pending,
                     std::optional<std::chrono::milliseconds> wait) {
  // The timer writes to this local, which is why the source has to be destroyed before the
  // function returns.
  bool over = false;
  GSource* timer = nullptr;
  if (wait) {
    // At least 1 ms: a negative count would turn into a huge unsigned interval, and the wait would
    // hardly end.
    timer = g_timeout_source_new(static_cast<guint>(std::max<long long>(wait->count(), 1)));
    g_source_set_callback(timer, on_deadline, &over, nullptr);
    g_source_attach(timer, context);
  }
  while (!pending.result && !over) g_main_context_iteration(context, TRUE);
  if (timer) {
    // Destroying a source that has already fired does nothing; the unref gives back the reference
    // held since its creation.
    g_source_destroy(timer);
    g_source_unref(timer);
  }
}

// Runs the call on a private main context of this thread and gives it at most
// `wait` (none: as long as it takes, for a prompt the person answers): a
// keyring daemon that does not answer would otherwise hold start-up for good.
// Yields the call's result (owned), or null when no answer came in time (the
// call is then cancelled and given up).
GAsyncResult* call_with_time_limit(const StartCall& start,
                                   std::optional<std::chrono::milliseconds> wait) {
  GMainContext* context = g_main_context_new();
  // Asynchronous GIO calls deliver their callback to the context that is thread-default when they
  // start, so this has to come before start(). Otherwise the reply would go to a context that
  // run_until_reply does not iterate.
  g_main_context_push_thread_default(context);
  GCancellable* cancellable = g_cancellable_new();
  auto* pending = new PendingReply;
  // `start` runs once, right here, so the callers' lambdas may capture their locals by reference.
  start(cancellable, on_reply, pending);
  run_until_reply(context, *pending, wait);
  // Recorded before cancelling, because the second run below can also fill in a result. If reply
  // and deadline fall in the same iteration, the reply wins.
  const bool in_time = pending->result != nullptr;
  if (!in_time) {
    // Let the cancelled call finish so that nothing of it is left behind.
    g_cancellable_cancel(cancellable);
    // A missed deadline implies that `wait` is set, so reading it is valid. With 10000 ms the
    // cancelled call gets 1000 ms more, about 11 s in total; with 300 ms it gets another 300.
    run_until_reply(context, *pending, std::min(*wait, std::chrono::milliseconds(1000)));
  }
  g_main_context_pop_thread_default(context);
  g_object_unref(cancellable);
  GAsyncResult* result = pending->result;
  // A call that did not even end when cancelled may still report into
  // `pending` should its context ever run again; it is left to it.
  if (result) delete pending;
  g_main_context_unref(context);
  // Whatever arrives after the deadline, usually the cancellation itself, is released and reported
  // as no answer.
  if (!in_time && result) {
    g_object_unref(result);
    return nullptr;
  }
  return result;
}

// Frees the list nodes and drops one reference per object; a null list is fine.
void unref_objects(GList* list) { g_list_free_full(list, g_object_unref); }

// The service's items of one secret, locked ones included; asking for them
// never prompts.
struct Items {
  // Both are owned and filled by list_items. After a failed search `service` may be set while
  // `items` is still null, which the destructor copes with.
  SecretService* service = nullptr;
  GList* items = nullptr;
  Items() = default;
  // A copy would release the same references twice.
  Items(const Items&) = delete;
  Items& operator=(const Items&) = delete;
  ~Items() {
    unref_objects(items);
    if (service) g_object_unref(service);
  }
  // The first item in the given lock state, or null. The pointer is borrowed and valid only as
  // long as this Items lives.
  SecretItem* first(bool locked) const {
    for (GList* l = items; l; l = l->next) {
      auto* item = SECRET_ITEM(l->data);
      if (static_cast<bool>(secret_item_get_locked(item)) == locked) return item;
    }
    return nullptr;
  }
};

// Every operation can block the calling thread: each service call inside it has its own limit of
// reply_wait_, and the unlock prompt has none.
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
    // Neither a secret nor an error means that the service answered and has no such item.
    if (!secret) return std::optional<std::string>{};
    std::string value(secret);
    // The secret is copied first, as this call wipes and frees libsecret's buffer.
    secret_password_free(secret);
    return std::optional<std::string>(std::move(value));
  }

  AppResult<Unit> store(const std::string& name, const std::string& secret) override {
    // The label is what keyring programs display. Replacing goes by folder and name, so its
    // wording does not affect which item is overwritten.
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
    // `stored` can be false without an error; take_error accepts the null.
    if (error || !stored) return err(AppError::internal(take_error(error, "store")));
    return Unit{};
  }

  std::string_view kind() const override { return "secret service"; }

  // An unlocked item wins over a locked one, so no unlocking is needed when the search yields
  // both. For an absent secret this takes three calls in turn (connection, search, default
  // keyring), so with a 10 s wait a slow service can hold the caller for about 30 s.
  AppResult<Finding> find(const std::string& name) override {
    Items found;
    if (auto listed = list_items(name, found); !listed) return err(std::move(listed).error());
    Finding finding;
    if (SecretItem* readable = found.first(false)) {
      auto secret = load_secret(readable);
      if (!secret) {
        // Reported as a finding rather than an error: the service answered and the item exists,
        // which a caller must not confuse with an absent secret.
        finding.standing = Finding::Standing::Unreadable;
        finding.why_unreadable = secret.error().detail();
        return finding;
      }
      finding.standing = Finding::Standing::Readable;
      finding.secret = std::move(secret).value();
      return finding;
    }
    if (found.first(true)) {
      finding.standing = Finding::Standing::Locked;
      return finding;
    }
    // None yet: a new one goes to the default keyring, and only when that
    // takes it without a prompt (creating or unlocking a keyring asks the
    // person for a password).
    auto start = [&found](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
      // Only the lock state of the collection matters here, so its items are not loaded.
      secret_collection_for_alias(found.service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                  cancellable, done, data);
    };
    GAsyncResult* reply = call_with_time_limit(start, reply_wait_);
    if (!reply) return err(AppError::internal(no_answer("default keyring lookup", reply_wait_)));
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_finish(reply, &error);
    g_object_unref(reply);
    if (error) return err(AppError::internal(take_error(error, "default keyring lookup")));
    // In both cases below the standing remains Absent; can_store and why_not tell the caller that
    // storing would need the person.
    if (!collection) {
      finding.can_store = false;
      finding.why_not = "the Secret Service has no default keyring";
    } else {
      if (secret_collection_get_locked(collection)) {
        finding.can_store = false;
        finding.why_not = "the default keyring is locked";
      }
      g_object_unref(collection);
    }
    return finding;
  }

  // Lists the items, unlocks the first locked one, lists again and reads the item that is now
  // unlocked. Blocks until the prompt is answered, so it must not run on a thread that has to stay
  // responsive.
  AppResult<std::string> unlock_and_read(const std::string& name) override {
    Items found;
    if (auto listed = list_items(name, found); !listed) return err(std::move(listed).error());
    SecretItem* locked = found.first(true);
    // The item may have been unlocked or deleted since the caller last asked; an unlocked one is
    // read without a prompt.
    if (!locked) {
      if (SecretItem* readable = found.first(false)) return load_secret(readable);
      return err(AppError::internal("Secret Service unlock failed: the secret is gone"));
    }
    // The list borrows the item, which `found` owns, so later only the node is freed.
    GList* objects = g_list_append(nullptr, locked);
    auto start = [&found, objects](GCancellable* cancellable, GAsyncReadyCallback done,
                                   gpointer data) {
      secret_service_unlock(found.service, objects, cancellable, done, data);
    };
    // The keyring shows its prompt; the person takes the time they need.
    GAsyncResult* reply = call_with_time_limit(start, std::nullopt);
    g_list_free(objects);
    GError* error = nullptr;
    GList* unlocked = nullptr;
    // `reply` needs no null check: without a limit, run_until_reply returns only once there is a
    // result.
    const gint count = secret_service_unlock_finish(found.service, reply, &unlocked, &error);
    g_object_unref(reply);
    unref_objects(unlocked);
    if (error) return err(AppError::internal(take_error(error, "unlock")));
    // A dismissed prompt is no GError; it shows only in the count of unlocked objects being 0.
    if (count < 1)
      return err(AppError::internal("Secret Service unlock failed: the prompt was dismissed"));
    // Read through fresh item objects: the old ones may not have seen the
    // change yet.
    Items now;
    if (auto listed = list_items(name, now); !listed) return err(std::move(listed).error());
    SecretItem* readable = now.first(false);
    if (!readable) return err(AppError::internal("Secret Service unlock failed: still locked"));
    return load_secret(readable);
  }

 private:
  // Connects, then searches, each with its own reply wait. On failure `out` may be partly filled,
  // and its destructor cleans up.
  AppResult<Unit> list_items(const std::string& name, Items& out) {
    auto got = [](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
      secret_service_get(SECRET_SERVICE_NONE, cancellable, done, data);
    };
    GAsyncResult* reply = call_with_time_limit(got, reply_wait_);
    if (!reply) return err(AppError::internal(no_answer("connection", reply_wait_)));
    GError* error = nullptr;
    out.service = secret_service_get_finish(reply, &error);
    g_object_unref(reply);
    if (error) return err(AppError::internal(take_error(error, "connection")));

    GHashTable* attributes = secret_attributes_build(vormilex_schema(), "folder", folder_.c_str(),
                                                     "name", name.c_str(), nullptr);
    auto search = [&out, attributes](GCancellable* cancellable, GAsyncReadyCallback done,
                                     gpointer data) {
      // SECRET_SEARCH_ALL returns every match instead of just the first. Without the unlock and
      // load flags nothing prompts and no secret comes along, hence the separate load_secret.
      secret_service_search(out.service, vormilex_schema(), attributes, SECRET_SEARCH_ALL,
                            cancellable, done, data);
    };
    reply = call_with_time_limit(search, reply_wait_);
    // Released before the reply is checked, so that the early return does not leak it.
    g_hash_table_unref(attributes);
    if (!reply) return err(AppError::internal(no_answer("search", reply_wait_)));
    // `error` is still null here, as GLib requires, because a connection error has already
    // returned.
    out.items = secret_service_search_finish(out.service, reply, &error);
    g_object_unref(reply);
    if (error) return err(AppError::internal(take_error(error, "search")));
    return Unit{};
  }

  // Meant for an item found unlocked; fetches its secret from the service into the item and
  // returns a copy.
  AppResult<std::string> load_secret(SecretItem* item) {
    auto start = [item](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
      secret_item_load_secret(item, cancellable, done, data);
    };
    GAsyncResult* reply = call_with_time_limit(start, reply_wait_);
    if (!reply) return err(AppError::internal(no_answer("read", reply_wait_)));
    GError* error = nullptr;
    const gboolean loaded = secret_item_load_secret_finish(item, reply, &error);
    g_object_unref(reply);
    if (error || !loaded) return err(AppError::internal(take_error(error, "read")));
    SecretValue* value = secret_item_get_secret(item);
    if (!value) return err(AppError::internal("Secret Service read failed: no secret"));
    const gchar* text = secret_value_get_text(value);
    // `text` points into `value`, so it is copied before the unref; after that the pointer is only
    // compared with null.
    std::string secret = text ? text : "";
    secret_value_unref(value);
    if (!text) return err(AppError::internal("Secret Service read failed: the secret is not text"));
    return secret;
  }

  // Goes into each item as an attribute, which keeps the secrets of installations with different
  // data folders apart.
  std::string folder_;
  std::chrono::milliseconds reply_wait_;
};

}  // namespace

// Serves as the default argument of make_libsecret_store, so it is evaluated at each call that
// names no wait.
std::chrono::milliseconds secret_service_wait() {
  return settings::env_seconds("VORMILEX_SECRET_SERVICE_WAIT_S", std::chrono::seconds(10));
}

std::shared_ptr<SecretStore> make_libsecret_store(std::string installation_folder,
                                                  std::chrono::milliseconds reply_wait) {
  return std::make_shared<LibsecretStore>(std::move(installation_folder), reply_wait);
}

}  // namespace vx::secret_store
