/*
 * Trims WebKit's context menu as it is about to open. The signal handler first decides by the
 * click's target, then filters the items by their stock action, and its return value tells WebKit
 * whether to suppress the menu.
 */
#include "platform/shell/linux/context_menu.hpp"

namespace vx::shell::linux_shell {

namespace {

bool is_editing_item(WebKitContextMenuItem* item) {
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return true;
    default:
      return false;
  }
}

}  // namespace

gboolean keep_editing_items(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                            WebKitHitTestResult* hit, gpointer) {
  if (hit == nullptr || !webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  // The menu's own list changes as items go: walk a copy.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* it = items; it != nullptr; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    // Custom items and separators carry other stock actions, so they go too.
    if (!is_editing_item(item)) webkit_context_menu_remove(menu, item);
  }
  // Frees the copied list only; the items belong to the menu.
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

void connect_context_menu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(&keep_editing_items), nullptr);
}

}  // namespace vx::shell::linux_shell
