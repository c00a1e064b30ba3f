// Parts of the Linux shell that need no display.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/shell/asset_store.hpp"
#include "platform/shell/linux/linux_system.hpp"
#include "platform/shell/linux/xdg_autostart.hpp"
#include "platform/shell/shell.hpp"

namespace fs = std::filesystem;
using namespace vx::shell;

namespace {

// Small parts of the shell are called directly here, mostly with tables of inputs and expected
// results. Asset tests compare the embedded store with the files on disk, then feed a store made
// by hand with damaged entries. Command and memory tests use the real system. Autostart tests work
// on real files, so their fixture moves XDG_CONFIG_HOME to a temporary folder and puts the old
// setting back afterwards.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(EventName, AcceptsOnlyTheAllowedCharacters) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {{"db-event", true}, {"single-instance", true}, {"a/b:c_d-9", true},
               {"", false},        {"has space", false},      {"semi;colon", false},
               {"quote\"", false}, {"dot.name", false},       {"\xc3\xa9vent", false}};
  for (const auto& c : cases) EXPECT_EQ(is_valid_event_name(c.name), c.valid) << c.name;
}

TEST(InvokeReply, FirstAnswerWinsAndALostReplyRejects) {
  std::vector<std::pair<bool, nlohmann::json>> got;
  {
    // The inner block matters: both handles are destroyed at its end, so an extra rejection from a
    // destructor would be in `got` when the size is checked.
    InvokeReply reply("cmd", [&](bool ok, nlohmann::json v) { got.emplace_back(ok, v); });
    InvokeReply copy = reply;
    copy.resolve(1);
    reply.reject(2);
    // The answer was given through the copy, so this shows that copies share one answered state.
    EXPECT_TRUE(reply.answered());
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].first);
  EXPECT_EQ(got[0].second, 1);

  got.clear();
  {
    // Nobody answers this one; destroying the last handle has to send the rejection, or the page's
    // promise would wait forever.
    InvokeReply dropped("lost", [&](bool ok, nlohmann::json v) { got.emplace_back(ok, v); });
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].first);
  EXPECT_EQ(got[0].second, "command lost did not answer");
}

TEST(ArgumentErrors, NameCommandKeyAndReason) {
  EXPECT_EQ(invalid_args_text("getcredentials", "mobileno",
                              missing_key_reason("getcredentials", "mobileno")),
            "invalid args `mobileno` for command `getcredentials`: command getcredentials "
            "missing required key mobileno");
}

TEST(Meminfo, ReadsTotalAndAvailableInBytes) {
  auto r = parse_meminfo(
      "MemTotal:       16318480 kB\nMemFree:         1000000 kB\nMemAvailable:    8159240 kB\n");
  ASSERT_TRUE(r) << r.error().message;
  // The file's kB are units of 1024 bytes: 16318480 kB gives 16710123520 bytes.
  EXPECT_EQ(r->total_bytes, 16318480ull * 1024);
  EXPECT_EQ(r->available_bytes, 8159240ull * 1024);
  // Used memory is total minus available, here 8159240 kB; the MemFree line plays no part.
  EXPECT_EQ(r->used_bytes(), (16318480ull - 8159240ull) * 1024);

  // In turn: no text, no MemAvailable line, a value that isn't a number, and a key that merely
  // begins with MemTotal.
  for (const char* bad : {"", "MemTotal: 10 kB\n", "MemTotal: x kB\nMemAvailable: 1 kB\n",
                          "MemTotalX: 5 kB\nMemAvailable: 1 kB\n"}) {
    EXPECT_FALSE(parse_meminfo(bad)) << bad;
  }
  auto live = LinuxSystem().memory();
  ASSERT_TRUE(live);
  EXPECT_GT(live->total_bytes, 0u);
}

TEST(RunCommand, CollectsOutputAndStatusWithoutAShell) {
  LinuxSystem sys;
  auto r = sys.run_command("sh", {"-c", "printf 'out'; printf 'err' >&2; exit 3"});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->stdout_text, "out");
  EXPECT_EQ(r->stderr_text, "err");
  // A non-zero exit status is part of a successful result. Only a program that can't be started,
  // as in the last check, gives an error.
  EXPECT_EQ(r->exit_code, 3);
  // Arguments are not split or expanded by a shell.
  auto echo = sys.run_command("echo", {"$HOME; rm -rf x"});
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->stdout_text, "$HOME; rm -rf x\n");
  EXPECT_FALSE(sys.run_command("no-such-program-vx", {}));
}

TEST(AssetKey, MapsPageNamesAndRequestPaths) {
  struct Case {
    const char* in;
    const char* key;
  } cases[] = {{"index.html", "/index.html"},
               {"/index.html", "/index.html"},
               {"", "/index.html"},
               {"/", "/index.html"},
               {"/a%20b.png", "/a b.png"},
               {"/bad%zz", "/bad%zz"},
               {"/assets/x-1.js", "/assets/x-1.js"},
               {"%", "/%"}};
  // An empty path and `/` both mean the index page, and a missing leading slash is added. A valid
  // escape is decoded, so `%20` becomes a blank, while a malformed one such as `%zz` stays as it
  // was.
  for (const auto& c : cases) EXPECT_EQ(asset_key_for_path(c.in), c.key) << c.in;
}

TEST(AssetKey, ContentTypes) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html");
  EXPECT_EQ(content_type_for("/assets/main-XoW7nDqV.js"), "text/javascript");
  // The extension is matched without regard to case.
  EXPECT_EQ(content_type_for("/assets/window.CSS"), "text/css");
  EXPECT_EQ(content_type_for("/favicon.ico"), "image/vnd.microsoft.icon");
  EXPECT_EQ(content_type_for("/assets/demoVideo-Dol8IRLl.mp4"), "video/mp4");
  EXPECT_EQ(content_type_for("/site.webmanifest"), "application/manifest+json");
  EXPECT_EQ(content_type_for("/noextension"), "application/octet-stream");
  // The dot belongs to the folder, so the file counts as having no extension and gets the general
  // type.
  EXPECT_EQ(content_type_for("/dir.v2/file"), "application/octet-stream");
}

TEST(AssetStore, EmbeddedPagesComeBackWhole) {
  // The folder the build embedded: the built pages, or the page sources.
  fs::path folder = fs::path(VX_BINARY_DIR) / "web_dist";
  if (!fs::exists(folder / "index.html")) folder = fs::path(VX_SOURCE_DIR) / "web" / "public";
  AssetStore store;
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    ++files;
    // Keys are paths relative to the folder, with forward slashes and a leading one.
    std::string key = "/" + fs::relative(e.path(), folder).generic_string();
    auto asset = store.load(key);
    ASSERT_TRUE(asset) << key << ": " << asset.error().message;
    EXPECT_EQ(std::string(asset->bytes.begin(), asset->bytes.end()), read_text(e.path())) << key;
  }
  // Every file was found above, so equal counts mean the store holds nothing that the folder
  // lacks.
  EXPECT_EQ(store.keys().size(), files);
  for (const char* page :
       {"index.html", "splashscreen.html", "utilityButton.html", "utilityButtonForms.html"}) {
    EXPECT_NE(store.find(asset_key_for_path(page)), nullptr) << page;
  }
  auto missing = store.load("/nope.html");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "asset not found: /nope.html");
  EXPECT_FALSE(store.load("index.html"));  // keys begin with "/"
}

TEST(AssetStore, DamagedStreamIsAnErrorNotGarbage) {
  std::string plain = "hello hello hello hello";
  std::vector<unsigned char> packed(BrotliEncoderMaxCompressedSize(plain.size()));
  // Brotli reads this as the room in the buffer and overwrites it with the bytes used. From then
  // on `size`, not packed.size(), is the length of the stream.
  std::size_t size = packed.size();
  ASSERT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_TEXT, plain.size(),
                                    reinterpret_cast<const uint8_t*>(plain.data()), &size,
                                    packed.data()));
  std::vector<unsigned char> truncated(packed.begin(), packed.begin() + size / 2);
  // The entries point into `packed` and `truncated`, so both must outlive the store's use of them.
  // The third stream is intact, but its recorded size is 22 where the text has 23 bytes, so a size
  // mismatch alone must fail the load.
  EmbeddedAsset entries[] = {
      {"/a.txt", packed.data(), size, plain.size()},
      {"/b.txt", truncated.data(), truncated.size(), plain.size()},
      {"/c.txt", packed.data(), size, plain.size() - 1},  // wrong plain size
  };
  AssetStore store(AssetTable{entries, 3});
  auto a = store.load("/a.txt");
  ASSERT_TRUE(a);
  EXPECT_EQ(std::string(a->bytes.begin(), a->bytes.end()), plain);
  EXPECT_EQ(a->content_type, "text/plain");
  EXPECT_FALSE(store.load("/b.txt"));
  EXPECT_FALSE(store.load("/c.txt"));
}

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vx-autostart-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The optional stays empty when the variable was unset, which lets TearDown tell that apart
    // from a variable set to empty text.
    if (old != nullptr) old_ = old;
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (old_) {
      ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::optional<std::string> old_;
};

TEST_F(AutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
  XdgAutostart a("com.kastorvin.vormilex", "VormilexDesktop", "/opt/My Apps/vormilex");
  EXPECT_EQ(a.entry_path(), dir_ / "autostart" / "com.kastorvin.vormilex.desktop");
  // With no entry file yet, the answer is a plain false and not an error.
  auto off = a.is_enabled();
  ASSERT_TRUE(off);
  EXPECT_FALSE(*off);

  // The fixture makes only the config folder, so enabling has to create `autostart` inside it.
  ASSERT_TRUE(a.enable());
  ASSERT_TRUE(*a.is_enabled());
  std::string text = read_text(a.entry_path());
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  // The quotes keep the path with its blank as one argument; without them the desktop would look
  // for a program called `/opt/My`.
  EXPECT_NE(text.find("Exec=\"/opt/My Apps/vormilex\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Name=VormilexDesktop\n"), std::string::npos);
  ASSERT_TRUE(a.enable());  // again: same entry, no error
  // No temporary file may stay beside the entry after it is written.
  EXPECT_FALSE(fs::exists(fs::path(a.entry_path()).concat(".tmp")));

  ASSERT_TRUE(a.disable());
  EXPECT_FALSE(*a.is_enabled());
  EXPECT_TRUE(a.disable());  // already off
}

TEST_F(AutostartTest, EntryTurnedOffByTheDesktopCountsAsDisabled) {
  XdgAutostart a("vx.test", "Vx", "/bin/true");
  ASSERT_TRUE(a.enable());
  // The appended key lands in the entry's group. The file is still there, so is_enabled has to
  // read it and not just test that it exists.
  std::ofstream(a.entry_path(), std::ios::app) << "Hidden=true\n";
  EXPECT_FALSE(*a.is_enabled());
}

TEST_F(AutostartTest, ExecPathCannotInjectKeysOrArguments) {
  // Two layers of escaping add up. Quoting puts a backslash before `$`, the backtick, the quote
  // and the backslash, then the desktop file's string rule doubles each backslash. So `$` gets two
  // in front and a single backslash becomes four. `%` is doubled because it would otherwise start
  // a field code.
  EXPECT_EQ(desktop_exec_quote("/a b/$x`y\"z\\w%f"), "\"/a b/\\\\$x\\\\`y\\\\\"z\\\\\\\\w%%f\"");
  // Written as it stands, the line break would start a second Exec line. Such a path is refused
  // outright, and no entry file is left behind.
  XdgAutostart bad("vx.test", "Vx", "/bin/x\nExec=/bin/evil");
  EXPECT_FALSE(bad.enable());
  EXPECT_FALSE(fs::exists(bad.entry_path()));
}

}  // namespace
