/*
 * Pins the program's built-in identity, its window table and the grants its pages hold, so a
 * change to one of these values has to be repeated here. The first test compares the generated
 * context with a table of expected rows, matched by position. The second builds the capability
 * table for an update host and looks up single grants by window label and command name. Neither
 * starts a runtime or a shell.
 */
#include <gtest/gtest.h>

#include "config/app_config.hpp"

namespace vx {
namespace {

TEST(AppConfigTest, IdentityAndWindowTableInTheirOrder) {
  auto context = generate_context();
  ASSERT_TRUE(context);
  EXPECT_EQ(context->info.product_name, "VormilexDesktop");
  EXPECT_EQ(context->info.identifier, "com.kastorvin.vormilex");
  EXPECT_EQ(context->info.version, "2.1.0-release.20260402.33");

  struct Row {
    const char* label;
    const char* page;
    bool create, visible, decorations, transparent, on_top, resizable, bridge;
    double w, h;
  };
  // The order is part of the check: the test fixture creates its splash window from entry 0.
  const std::vector<Row> rows = {
      {"splashscreen", "splashscreen.html", true, true, true, false, false, true, true, 1024, 768},
      {"utilitybutton", "utilityButton.html", false, true, false, true, true, false, true, 60, 60},
      {"utilitybuttonform", "utilityButtonForms.html", false, false, false, true, true, false, true,
       360, 420},
      {"launchwebview", "about:blank", false, false, true, false, false, true, false, 1280, 800},
  };
  const auto& windows = context->windows;
  // This has to stop the test on a mismatch, since the loop indexes both lists with the same
  // number.
  ASSERT_EQ(windows.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& w = windows[i];
    const auto& r = rows[i];
    EXPECT_EQ(w.label, r.label);
    EXPECT_EQ(w.url.value, r.page) << r.label;
    EXPECT_EQ(w.create, r.create) << r.label;
    EXPECT_EQ(w.visible, r.visible) << r.label;
    EXPECT_EQ(w.decorations, r.decorations) << r.label;
    EXPECT_EQ(w.transparent, r.transparent) << r.label;
    EXPECT_EQ(w.always_on_top, r.on_top) << r.label;
    EXPECT_EQ(w.resizable, r.resizable) << r.label;
    EXPECT_EQ(w.bridge, r.bridge) << r.label;
    EXPECT_EQ(w.width, r.w) << r.label;
    EXPECT_EQ(w.height, r.h) << r.label;
    EXPECT_FALSE(w.skip_taskbar) << r.label;
  }
  // The row compares only the address text, which does not tell an external page from one of the
  // program's own.
  EXPECT_EQ(windows[3].url.kind, shell::WindowUrl::Kind::External);
  EXPECT_TRUE(windows[3].incognito);
  EXPECT_EQ(windows[1].max_width, 320);
  EXPECT_EQ(windows[1].max_height, 60);
}

TEST(AppConfigTest, TheResolvedAllowListHasItsHundredAndTwentyFourCommands) {
  auto table = build_capability_table("updates.example.com");
  EXPECT_EQ(table.size(), 124u);
  auto scope = find_grant(table, "utilitybutton", "plugin:opener|open_url");
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(scope->scope, (nlohmann::json::array({{{"url", "https://updates.example.com/**"}}})));
  // A null result means that the window has no grant for the command; the commands are looked up
  // per window, not globally.
  EXPECT_EQ(find_grant(table, "launchwebview", "plugin:opener|open_url"), nullptr);
  EXPECT_NE(find_grant(table, "splashscreen", "plugin:window|set_focus"), nullptr);
  EXPECT_EQ(find_grant(table, "utilitybuttonform", "plugin:window|set_focus"), nullptr);
  EXPECT_EQ(find_grant(table, "main", "plugin:window|center"), nullptr);
}

}  // namespace
}  // namespace vx
