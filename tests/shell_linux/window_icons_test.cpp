// The program's own icon set becomes the default icon of every window: each
// committed size decodes to a square of that size; unreadable bytes are an
// error, never an empty icon.
#include "platform/shell/linux/window_icons.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> read_png(int size) {
  std::ifstream in(
      std::string(VX_SOURCE_DIR) + "/assets/icons/vormilex-" + std::to_string(size) + ".png",
      std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WindowIcons, EverySizeBecomesADefaultWindowIcon) {
  if (std::getenv("DISPLAY") == nullptr || !gtk_init_check(nullptr, nullptr)) {
    if (std::getenv("CI") != nullptr) FAIL() << "no display under CI";
    GTEST_SKIP() << "no display";
  }
  const std::vector<int> sizes = {16, 22, 24, 32, 48, 64, 128, 256};
  std::vector<std::vector<unsigned char>> pngs;
  for (int s : sizes) {
    pngs.push_back(read_png(s));
    ASSERT_FALSE(pngs.back().empty()) << s;
  }
  ASSERT_TRUE(vx::shell::linux_shell::set_default_window_icons(pngs));
  GList* list = gtk_window_get_default_icon_list();
  std::vector<int> got;
  for (GList* l = list; l != nullptr; l = l->next) {
    auto* p = GDK_PIXBUF(l->data);
    EXPECT_EQ(gdk_pixbuf_get_width(p), gdk_pixbuf_get_height(p));
    got.push_back(gdk_pixbuf_get_width(p));
  }
  g_list_free(list);
  EXPECT_EQ(got, sizes);

  // Bytes that are no PNG are refused and leave the icons as they were.
  std::vector<std::vector<unsigned char>> bad = {{'n', 'o', 't'}};
  EXPECT_FALSE(vx::shell::linux_shell::set_default_window_icons(bad));
  list = gtk_window_get_default_icon_list();
  EXPECT_EQ(g_list_length(list), sizes.size());
  g_list_free(list);
}

}  // namespace
