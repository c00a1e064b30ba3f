// Our windows show no browser menu: WebKit's own items (back, forward, stop,
// reload, inspect …) would let a right click throw away a page's state. In an
// editable field the menu keeps the editing items; anywhere else no menu.
#pragma once
#include <webkit2/webkit2.h>

namespace vx::shell::linux_shell {

// The view's "context-menu" handler: leaves cut, copy, paste and select all
// in an editable field's menu, and gives TRUE (no menu) when nothing is left.
gboolean keep_editing_items(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                            WebKitHitTestResult* hit, gpointer unused);

void connect_context_menu(WebKitWebView* view);

}  // namespace vx::shell::linux_shell
