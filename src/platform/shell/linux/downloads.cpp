#include "platform/shell/linux/downloads.hpp"

#include <string>

#include "platform/folders/folders.hpp"
#include "platform/shell/download_names.hpp"
#include "platform/shell/linux/app_origin.hpp"
#include "logger/log_record.hpp"

namespace vx::shell::linux_shell {

namespace {

constexpr const char* kLogFile = "src/platform/shell";

// A blob the page made is addressed "blob:" followed by the page's origin.
bool from_our_page(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri == nullptr) return false;
  std::string_view u(uri);
  if (u.substr(0, 5) == "blob:") u.remove_prefix(5);
  return is_app_origin(u);
}

gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  auto reserved = reserve_download_file(folders::download_folder(), suggested ? suggested : "");
  if (!reserved) {
    log_record("download refused: no free file name in the download folder", LogLevel::Error,
               kLogFile);
    webkit_download_cancel(download);
    return TRUE;
  }
  // The reserved empty file is ours to fill.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, reserved->c_str());
  log_record("download saved in the download folder", LogLevel::Info,
             nlohmann::json::object({{"file", reserved->filename().string()}}), kLogFile);
  return TRUE;
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  if (!from_our_page(download)) {
    log_record("download refused: not from one of our pages", LogLevel::Warning, kLogFile);
    webkit_download_cancel(download);
    return;
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
}

}  // namespace

void connect_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(download_started), nullptr);
}

}  // namespace vx::shell::linux_shell
