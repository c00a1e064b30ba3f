/*
 * Builds one temporary world for a whole test suite and points the process at it through
 * environment variables. SetUpTestSuite fills g_world once. SetUp writes the updater's settings
 * before each test and TearDown removes them, so a test may change one without affecting the next.
 * The accessors and publishing helpers dereference g_world, so they work only between suite set-up
 * and tear-down. Published files stay in the site folder from one test to the next, and a new
 * manifest overwrites the old one.
 */
#include "updater/update_world.hpp"

#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "logger/log_writer.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx::updater_test {
namespace {

struct World {
  std::filesystem::path root;
  std::unique_ptr<vx::testing::FakeUpdateServer> server;
  std::unique_ptr<MinisignKeyPair> key;
  std::unique_ptr<MinisignKeyPair> other_key;
  std::shared_ptr<Runtime> runtime;
};
World* g_world = nullptr;

}  // namespace

void UpdateWorld::SetUpTestSuite() {
  g_world = new World;
  // mkdtemp writes the unique name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/tmp/vx-updater-test-XXXXXX";
  g_world->root = mkdtemp(pattern);
  for (const char* sub : {"site", "home", "share", "config", "keys", "other-keys"}) {
    std::filesystem::create_directories(g_world->root / sub);
  }
  setenv("HOME", (g_world->root / "home").c_str(), 1);
  // data_folder() builds its path from this same folder, so the two have to change together.
  setenv("XDG_DATA_HOME", (g_world->root / "share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_world->root / "config").c_str(), 1);
  g_world->server = std::make_unique<vx::testing::FakeUpdateServer>(g_world->root / "site");
  // Without the tool both key pointers stay null. The minisign requirement in SetUp therefore has
  // to come before its first use of key(), which dereferences the pointer.
  if (minisign_available()) {
    g_world->key = std::make_unique<MinisignKeyPair>(g_world->root / "keys");
    g_world->other_key = std::make_unique<MinisignKeyPair>(g_world->root / "other-keys");
  }
  g_world->runtime = std::make_shared<Runtime>(2, 4);
  set_runtime_handle(g_world->runtime);
}

void UpdateWorld::TearDownTestSuite() {
  // The writer would make the data folder again for a record still queued.
  logger::testing::wait_until_written();
  // With an error code a failed removal does not throw, and the rest of the tear-down still runs.
  std::error_code ec;
  std::filesystem::remove_all(g_world->root, ec);
  g_world->server.reset();
  delete g_world;
  g_world = nullptr;
}

void UpdateWorld::SetUp() {
  VX_REQUIRE_MINISIGN();
  ASSERT_TRUE(server().started()) << "the update host stand-in did not start";
  ASSERT_TRUE(key().made() && other_key().made()) << "minisign made no key pair";
  setenv("VORMILEX_CA_BUNDLE", server().ca_file().c_str(), 1);
  setenv("VORMILEX_UPDATE_HOST", server().origin().c_str(), 1);
  setenv("VORMILEX_UPDATE_PUBKEY", key().key_setting().c_str(), 1);
  // 1048576 bytes is 1 MiB. The oversize tests expect this number in the error text, and the 3
  // second time-outs below keep the hanging cases short.
  setenv("VORMILEX_UPDATE_MAX_BYTES", "1048576", 1);
  setenv("VORMILEX_CONNECT_TIMEOUT_S", "3", 1);
  setenv("VORMILEX_TIMEOUT_S", "3", 1);
}

void UpdateWorld::TearDown() {
  for (const char* v :
       {"VORMILEX_CA_BUNDLE", "VORMILEX_UPDATE_HOST", "VORMILEX_UPDATE_PUBKEY",
        "VORMILEX_UPDATE_MAX_BYTES", "VORMILEX_CONNECT_TIMEOUT_S", "VORMILEX_TIMEOUT_S"}) {
    unsetenv(v);
  }
}

std::filesystem::path UpdateWorld::root() { return g_world->root; }
std::filesystem::path UpdateWorld::site() { return g_world->root / "site"; }
std::filesystem::path UpdateWorld::data_folder() {
  return g_world->root / "share" / "kastorvin" / "vormilex" / "data";
}
vx::testing::FakeUpdateServer& UpdateWorld::server() { return *g_world->server; }
const MinisignKeyPair& UpdateWorld::key() { return *g_world->key; }
const MinisignKeyPair& UpdateWorld::other_key() { return *g_world->other_key; }

// The name may hold folders: "files/a" first makes site/files, then answers the origin followed by
// "/files/a".
std::string UpdateWorld::publish(const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories((site() / name).parent_path());
  write_text(site() / name, bytes);
  return server().origin() + "/" + name;
}

void UpdateWorld::publish_manifest(const std::string& version, const std::string& url,
                                   const std::string& signature) {
  nlohmann::json m = {{"version", version},
                      {"notes", "Fixes and improvements"},
                      {"pub_date", "2026-04-20T09:00:00Z"},
                      {"url", url},
                      {"signature", signature}};
  // dump() escapes the line breaks inside a signature, so the manifest stays valid JSON.
  write_text(site() / "update.json", m.dump());
}

std::set<std::string> UpdateWorld::files_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  // A folder that cannot be opened, such as one not made yet, gives an empty set instead of an
  // exception.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

}  // namespace vx::updater_test

namespace vx::updater_test {

std::set<std::string> UpdateWorld::update_files_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& name : files_in(folder)) {
    if (name.starts_with("vormilex-update-") || name.ends_with(".part")) names.insert(name);
  }
  return names;
}

}  // namespace vx::updater_test
