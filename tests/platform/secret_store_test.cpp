/*
 * Tests the key file store and the choice of where the installation key lives, without any real
 * Secret Service. Loading takes a primary and a fallback store; the tests pair in-memory,
 * file-based and deliberately failing stores to drive each outcome. A key already in the fallback
 * wins, a key the primary holds but cannot give is an error, and a new key goes to the fallback
 * only when the primary has none and cannot keep one. Many tests load twice or inspect both stores
 * afterwards, because a second, different key is the outcome they guard against.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/secret_store/installation_key.hpp"
#include "platform/secret_store/key_file_store.hpp"
#include "support/doubles/memory_secret_store.hpp"
#include "base/text/base64.hpp"

namespace vx::secret_store {
namespace {
namespace fs = std::filesystem;

// Removal sits in the destructor so that a test left early by a failed ASSERT still deletes its
// folder. Declare it before the stores that use its path.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/vx-secrets-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
  fs::path path;
};

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// A store whose service is not there, or refuses to keep anything.
class BrokenStore final : public SecretStore {
 public:
  // Picks the point of failure. With false the lookup itself fails; with true it reports that
  // there is no key, so loading gets as far as storing a new one, and that fails. The unlocking
  // calls are not overridden and come from SecretStore.
  explicit BrokenStore(bool answers) : answers_(answers) {}
  AppResult<std::optional<std::string>> lookup(const std::string&) override {
    if (!answers_) return err(AppError::internal("Secret Service lookup failed: no service"));
    return std::optional<std::string>{};
  }
  AppResult<Unit> store(const std::string&, const std::string&) override {
    return err(AppError::internal("Secret Service store failed: locked"));
  }
  std::string_view kind() const override { return "broken"; }

 private:
  bool answers_;
};

TEST(KeyFileStoreTest, KeepsSecretsInPrivateFiles) {
  TempFolder temp;
  auto store = make_key_file_store(temp.path / "cfg/kastorvin/vormilex");
  // Nothing has been stored yet and the folder does not exist: that is an empty result, not an
  // error.
  EXPECT_EQ(store->lookup("installation-key").value(), std::nullopt);
  ASSERT_TRUE(store->store("installation-key", "c2VjcmV0").ok());
  fs::path file = temp.path / "cfg/kastorvin/vormilex/installation-key.key";
  EXPECT_EQ(mode_of(file), 0600u);
  // The store made this folder itself, and must keep it as private as the file inside.
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
  EXPECT_EQ(store->lookup("installation-key").value(), "c2VjcmV0");
  // Another instance (a later run) finds it.
  EXPECT_EQ(make_key_file_store(file.parent_path())->lookup("installation-key").value(),
            "c2VjcmV0");
  // A file others can read is refused rather than trusted.
  fs::permissions(file, fs::perms::group_read, fs::perm_options::add);
  EXPECT_FALSE(store->lookup("installation-key").ok());
  // A secret's name becomes a file name, so one that would lead out of the store's folder is
  // refused.
  EXPECT_FALSE(store->store("../escape", "x").ok());
}

TEST(InstallationKeyTest, ComesFromThePrimaryAndStaysTheSame) {
  auto primary = make_memory_store();
  auto fallback = make_memory_store();
  auto first = load_or_create_installation_key(*primary, *fallback);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->source, KeySource::Primary);
  // When the primary keeps the key, no second copy may be left in the fallback.
  EXPECT_EQ(fallback->lookup(kInstallationKeyName).value(), std::nullopt);
  auto again = load_or_create_installation_key(*primary, *fallback);
  EXPECT_EQ(again->bytes, first->bytes);
  EXPECT_NE(first->bytes, (std::array<std::uint8_t, 32>{}));
}

TEST(InstallationKeyTest, FallsBackWhenThePrimaryCannotKeepIt) {
  struct Case {
    const char* name;
    bool primary_answers;
  };
  for (Case c : {Case{"no service", false}, Case{"service refuses", true}}) {
    TempFolder temp;
    BrokenStore primary(c.primary_answers);
    auto fallback = make_key_file_store(temp.path);
    auto key = load_or_create_installation_key(primary, *fallback);
    ASSERT_TRUE(key.ok()) << c.name;
    EXPECT_EQ(key->source, KeySource::Fallback) << c.name;
    EXPECT_FALSE(key->primary_error.empty()) << c.name;
    // The second load meets the same broken primary and must find the key in the file; making a
    // new one each run would show up here as different bytes.
    EXPECT_EQ(load_or_create_installation_key(primary, *fallback)->bytes, key->bytes) << c.name;
  }
}

TEST(InstallationKeyTest, KeyOfAnEarlierFallbackRunStaysInTheKeyFile) {
  TempFolder temp;
  BrokenStore down(false);
  auto fallback = make_key_file_store(temp.path);
  // The failing primary forces the first key into the key file, which sets up the state of an
  // earlier run.
  auto earlier = load_or_create_installation_key(down, *fallback).value();
  // A Secret Service that is there on a later run is not asked, and gets no
  // copy: the key file alone decides.
  auto primary = make_memory_store();
  auto now = load_or_create_installation_key(*primary, *fallback);
  ASSERT_TRUE(now.ok());
  EXPECT_EQ(now->source, KeySource::Fallback);
  // The reason is None because this run did not fall back: it found the key where it was already
  // kept.
  EXPECT_EQ(now->fallback_reason, FallbackReason::None);
  EXPECT_EQ(now->bytes, earlier.bytes);
  EXPECT_EQ(primary->lookup(kInstallationKeyName).value(), std::nullopt);
}

// A store that holds the key behind a lock, or has none and cannot take one
// without a prompt.
class LockedStore final : public SecretStore {
 public:
  // The finding is handed out as given by each find call. The second argument is what an unlock
  // yields, with nullopt standing for a person who dismisses the prompt. The two counters let a
  // test prove that a call was not made.
  LockedStore(Finding finding, std::optional<std::string> unlocked)
      : finding_(std::move(finding)), unlocked_(std::move(unlocked)) {}
  AppResult<std::optional<std::string>> lookup(const std::string&) override {
    // Fails on purpose, so code that reads the key directly without calling find first cannot pass
    // by accident.
    return err(AppError::internal("lookup would prompt"));
  }
  AppResult<Unit> store(const std::string&, const std::string&) override {
    ++stores;
    return Unit{};
  }
  std::string_view kind() const override { return "locked"; }
  AppResult<Finding> find(const std::string&) override { return finding_; }
  AppResult<std::string> unlock_and_read(const std::string&) override {
    ++unlocks;
    if (!unlocked_) return err(AppError::internal("Secret Service unlock failed: dismissed"));
    return *unlocked_;
  }
  int stores = 0;
  int unlocks = 0;

 private:
  Finding finding_;
  std::optional<std::string> unlocked_;
};

TEST(InstallationKeyTest, LockedKeyIsReadOnlyThroughThePersonsUnlock) {
  // Only the first byte is given, so the array holds 9 followed by 31 zeros; bytes[0] == 9 below
  // shows that the held key came back through base64.
  const std::string held = base64_standard_encode(std::array<std::uint8_t, 32>{9});
  Finding locked;
  locked.standing = Finding::Standing::Locked;
  struct Case {
    const char* name;
    std::optional<std::string> unlocked;  // none: the person refuses
  };
  for (const Case& c : {Case{"unlocked", held}, Case{"refused", std::nullopt}}) {
    TempFolder temp;
    LockedStore primary(locked, c.unlocked);
    auto fallback = make_key_file_store(temp.path / "keys");
    int told = 0;
    UnlockPrompt prompt;
    prompt.before_asking = [&told] { ++told; };
    auto key = load_or_create_installation_key(primary, *fallback, &prompt);
    // The person is told once and asked once, whatever the answer; a refusal must not lead to a
    // second prompt.
    EXPECT_EQ(told, 1) << c.name;
    EXPECT_EQ(primary.unlocks, 1) << c.name;
    EXPECT_EQ(primary.stores, 0) << c.name;
    // The test itself never makes this folder, so finding it would mean that a key had been
    // written to the fallback.
    EXPECT_FALSE(fs::exists(temp.path / "keys")) << c.name;
    EXPECT_EQ(prompt.refused, !c.unlocked) << c.name;
    if (c.unlocked) {
      ASSERT_TRUE(key.ok()) << key.error().display();
      EXPECT_EQ(key->bytes[0], 9);
      EXPECT_EQ(key->source, KeySource::Primary);
    } else {
      ASSERT_FALSE(key.ok());
      EXPECT_NE(key.error().display().find("stayed locked"), std::string::npos);
    }
  }
}

TEST(InstallationKeyTest, AKeyThePrimaryHoldsButDoesNotHandOverIsNeverReplaced) {
  TempFolder temp;
  Finding unreadable;
  // The key exists but cannot be read. Treating that like an absent key would create a second one
  // beside it, so loading has to stop with an error.
  unreadable.standing = Finding::Standing::Unreadable;
  unreadable.why_unreadable = "Secret Service read failed: no Secret Service answered";
  LockedStore primary(unreadable, std::nullopt);
  auto fallback = make_key_file_store(temp.path / "keys");
  auto key = load_or_create_installation_key(primary, *fallback);
  ASSERT_FALSE(key.ok());
  EXPECT_NE(key.error().display().find("did not hand it over"), std::string::npos);
  // Neither counter can be negative, so a sum of zero proves that both are zero.
  EXPECT_EQ(primary.stores + primary.unlocks, 0);
  EXPECT_FALSE(fs::exists(temp.path / "keys"));
}

TEST(InstallationKeyTest, NoUnlockedDefaultKeyringMeansTheKeyFileWithoutAPrompt) {
  TempFolder temp;
  Finding absent;
  // The standing keeps its default here; only storing is ruled out. The text in why_not must come
  // back unchanged as primary_error.
  absent.can_store = false;
  absent.why_not = "the default keyring is locked";
  LockedStore primary(absent, std::nullopt);
  auto fallback = make_key_file_store(temp.path);
  auto key = load_or_create_installation_key(primary, *fallback);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(key->source, KeySource::Fallback);
  EXPECT_EQ(key->fallback_reason, FallbackReason::NoUnlockedDefault);
  EXPECT_EQ(key->primary_error, "the default keyring is locked");
  EXPECT_EQ(primary.unlocks + primary.stores, 0);
  // The key was really written to the file, so a later run will find it there.
  EXPECT_TRUE(fallback->lookup(kInstallationKeyName).value().has_value());
}

TEST(InstallationKeyTest, DamagedStoredKeyIsAnErrorAndIsKept) {
  auto primary = make_memory_store();
  auto fallback = make_memory_store();
  // This text cannot be decoded into a key. Loading must report that and leave it in place, not
  // overwrite it with a new key.
  ASSERT_TRUE(primary->store(kInstallationKeyName, "not base64 of 32 bytes").ok());
  auto key = load_or_create_installation_key(*primary, *fallback);
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(primary->lookup(kInstallationKeyName).value(), "not base64 of 32 bytes");
}

}  // namespace
}  // namespace vx::secret_store
