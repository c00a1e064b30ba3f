/*
 * Decides for each download of a web context whether it may go on and where it is written. The
 * start handler checks the origin and cancels foreign downloads; only an accepted one gets the
 * second handler, which reserves a file and hands WebKit its path. One reporter pointer travels
 * through both signals as their user data, so it must stay valid as long as they can fire.
 */
#include "platform/shell/linux/downloads.hpp"

#include <string>

#include "platform/folders/folders.hpp"
#include "platform/shell/download_names.hpp"
#include "platform/shell/linux/app_origin.hpp"

namespace vx::shell::linux_shell {

namespace {


// A blob the page made is addressed "blob:" followed by the page's origin.
bool from_our_page(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri == nullptr) return false;
  std::string_view u(uri);
  // Both plain and blob addresses pass the same origin check: "blob:" followed by X is judged as
  // X.
  if (u.substr(0, 5) == "blob:") u.remove_prefix(5);
  return is_app_origin(u);
}

gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  const Reporter& report = *static_cast<const Reporter*>(data);
  // A missing suggestion becomes an empty name, leaving the choice to the reservation.
  auto reserved = reserve_download_file(folders::download_folder(), suggested ? suggested : "");
  if (!reserved) {
    report("download refused: no free file name in the download folder", ReportLevel::Error);
    webkit_download_cancel(download);
    return TRUE;
  }
  // The reserved empty file is ours to fill.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, reserved->c_str());
  report("download saved in the download folder", ReportLevel::Info,
         nlohmann::json::object({{"file", reserved->filename().string()}}));
  // TRUE says the destination is settled, so no later handler decides it again.
  return TRUE;
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  if (!from_our_page(download)) {
    (*static_cast<const Reporter*>(data))("download refused: not from one of our pages",
                                          ReportLevel::Warning);
    webkit_download_cancel(download);
    return;
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), data);
}

}  // namespace

void connect_downloads(WebKitWebContext* context, const Reporter* report) {
  // The reporter is the application's, which outlives its web context.
  g_signal_connect(context, "download-started", G_CALLBACK(download_started),
                   const_cast<Reporter*>(report));
}

}  // namespace vx::shell::linux_shell
