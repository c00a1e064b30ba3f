/*
 * Decodes PNG bytes into pixbufs and sets them as GTK's default icon list; entries that fail to
 * decode are skipped as long as one succeeds.
 */
#include "platform/shell/linux/window_icons.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

namespace vx::shell::linux_shell {
namespace {

GdkPixbuf* pixbuf_of(const std::vector<unsigned char>& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf, so a reference is taken before the loader goes.
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace

vx::Result<vx::Unit, std::string> set_default_window_icons(
    const std::vector<std::vector<unsigned char>>& pngs) {
  GList* list = nullptr;
  for (const auto& png : pngs) {
    if (GdkPixbuf* p = pixbuf_of(png)) list = g_list_append(list, p);
  }
  if (list == nullptr) return vx::err(std::string("no window icon could be read"));
  gtk_window_set_default_icon_list(list);
  // GTK keeps its own references, so the list's are released.
  g_list_free_full(list, g_object_unref);
  return vx::Unit{};
}

}  // namespace vx::shell::linux_shell
