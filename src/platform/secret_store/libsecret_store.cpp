#include "platform/secret_store/libsecret_store.hpp"

#include <libsecret/secret.h>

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

class LibsecretStore final : public SecretStore {
 public:
  explicit LibsecretStore(std::string folder) : folder_(std::move(folder)) {}

  AppResult<std::optional<std::string>> lookup(const std::string& name) override {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(vormilex_schema(), nullptr, &error, "folder",
                                                folder_.c_str(), "name", name.c_str(), nullptr);
    if (error) return err(AppError::internal(take_error(error, "lookup")));
    if (!secret) return std::optional<std::string>{};
    std::string value(secret);
    secret_password_free(secret);
    return std::optional<std::string>(std::move(value));
  }

  AppResult<Unit> store(const std::string& name, const std::string& secret) override {
    GError* error = nullptr;
    std::string label = "Vormilex Desktop " + name;
    gboolean stored = secret_password_store_sync(
        vormilex_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
        &error, "folder", folder_.c_str(), "name", name.c_str(), nullptr);
    if (error || !stored) return err(AppError::internal(take_error(error, "store")));
    return Unit{};
  }

  std::string_view kind() const override { return "secret service"; }

 private:
  std::string folder_;
};

}  // namespace

std::shared_ptr<SecretStore> make_libsecret_store(std::string installation_folder) {
  return std::make_shared<LibsecretStore>(std::move(installation_folder));
}

}  // namespace vx::secret_store
