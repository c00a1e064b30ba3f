#pragma once
// Secret columns (AppData.token, AppData.pass, EncryptionKeys.key) are sealed
// before they are written and opened after they are read, with the
// installation key of the OS secret store. Above this layer values are plain.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secret_store/secret_store.hpp"
#include "base/errors/app_error.hpp"

namespace vx::db {

inline constexpr std::string_view kSealedPrefix = "v1:";

// "v1:" + base64(nonce || XChaCha20-Poly1305 ciphertext); the column's name
// is the associated data, so a value moved to another column does not open.
// DatabaseError "installation key not available: ..." when no key can be had.
AppResult<std::string> seal_column(std::string_view plain, std::string_view column);

// The plain value, or none (logged at Error, without the value) when the
// stored text is not a sealed value of this installation and column.
std::optional<std::string> open_column(std::string_view stored, std::string_view column);

// Finds or makes the installation key now, as start-up does before anything
// is sealed. When the keyring that holds it is locked, before_unlock_prompt
// runs and the person is asked to unlock it, for as long as they take; a
// refusal is an error, here and for every later seal and open of this run.
AppResult<Unit> prepare_installation_key(const std::function<void()>& before_unlock_prompt);

// Tests only: use these stores for the installation key from now on and
// forget the key loaded so far.
void set_secret_stores_for_tests(std::shared_ptr<secret_store::SecretStore> primary,
                                 std::shared_ptr<secret_store::SecretStore> fallback);

}  // namespace vx::db
