/*
 * Reads profile files into bounded, validated UTF-8 strings and picks Firefox's profile folders
 * out of an ini text. read_text_file and read_xpi_manifest follow the same pattern: check the
 * declared size, read in chunks while checking the real size, then validate the whole text. Errors
 * come back as text and no partial content is returned. profiles_from_ini works on text already
 * read and does not check that the folders exist.
 */
#include "extension_link/detector/profile_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "base/text/utf8.hpp"

namespace vx::extension_detector {
namespace {

std::string errno_text(int e) { return std::system_category().message(e); }

// Closes its descriptor on every return path. It must not be copied, since both copies would close
// the same number.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Dropping '\r' as well lets ini lines that end in CRLF parse like those that end in LF.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // The longest valid sequence at i, else one replaced byte.
    std::size_t taken = 0;
    // Lengths are tried from 1 up and the first valid one is taken, which is one character. For
    // the bytes C3 A9 FF, C3 alone fails, C3 A9 is copied, and FF fails at every length and is
    // replaced.
    for (std::size_t len = 1; len <= 4 && i + len <= bytes.size(); ++len) {
      if (is_valid_utf8(bytes.substr(i, len))) {
        taken = len;
        break;
      }
    }
    if (taken == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, taken));
      i += taken;
    }
  }
  return out;
}

Result<std::string, std::string> read_text_file(const std::filesystem::path& path,
                                                std::size_t limit) {
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (f.fd < 0) return err(errno_text(errno));
  // The checks use the open descriptor and not the path, so they describe the very file that is
  // read below.
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return err(errno_text(errno));
  // Opening a folder read-only succeeds, so its error has to be produced here.
  if (S_ISDIR(st.st_mode)) return err(errno_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return err(std::string("not a regular file"));
  if (static_cast<std::uint64_t>(st.st_size) > limit) return err(std::string("file too large"));
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(errno_text(errno));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Checked again while reading, because the file can grow after fstat reported its size.
    if (text.size() > limit) return err(std::string("file too large"));
  }
  if (!is_valid_utf8(text)) return err(std::string("stream did not contain valid UTF-8"));
  return text;
}

Result<std::string, std::string> read_xpi_manifest(const std::filesystem::path& xpi) {
  int error = 0;
  // The archive is only read, so it is discarded and not closed with changes. It is declared
  // before the entry opened from it, so the entry is closed first.
  std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(xpi.c_str(), ZIP_RDONLY, &error),
                                                         &zip_discard);
  if (!archive) {
    // Without an archive object there is nothing to ask for the error, so the text is built from
    // the bare code.
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    std::string text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return err(std::move(text));
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(archive.get(), "manifest.json", 0, &st) != 0)
    return err(std::string(zip_strerror(archive.get())));
  // The declared size may be absent; the loop below applies the limit to the bytes actually
  // unpacked.
  if ((st.valid & ZIP_STAT_SIZE) && st.size > kXpiManifestLimit)
    return err(std::string("file too large"));
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
      zip_fopen(archive.get(), "manifest.json", 0), &zip_fclose);
  if (!file) return err(std::string(zip_strerror(archive.get())));
  std::string text;
  char buffer[16384];
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    if (n < 0) return err(std::string(zip_file_strerror(file.get())));
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kXpiManifestLimit) return err(std::string("file too large"));
  }
  if (!is_valid_utf8(text)) return err(std::string("stream did not contain valid UTF-8"));
  return text;
}

std::vector<std::filesystem::path> profiles_from_ini(std::string_view ini,
                                                     const std::filesystem::path& root) {
  std::vector<std::filesystem::path> out;
  struct Section {
    bool profile = false;
    std::string path;
    bool relative = true;
  } current;
  // A section is complete only when the next header or the end of the text is reached, so this
  // runs at both.
  auto flush = [&] {
    if (current.profile && !current.path.empty()) {
      std::filesystem::path p(current.path);
      // IsRelative matters little here: a relative path goes under the root even with
      // IsRelative=0, and joining the root with an absolute path yields that absolute path.
      out.push_back(current.relative || p.is_relative() ? root / p : p);
    }
    current = Section{};
  };
  while (!ini.empty()) {
    const auto nl = ini.find('\n');
    auto line = trim(ini.substr(0, nl));
    ini.remove_prefix(nl == std::string_view::npos ? ini.size() : nl + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      flush();
      // "[Profile0]" passes and "[General]" does not; the Path of a section that does not pass is
      // dropped by flush.
      current.profile = line.starts_with("[Profile");
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const auto key = trim(line.substr(0, eq));
    const auto value = trim(line.substr(eq + 1));
    if (key == "Path") current.path = std::string(value);
    if (key == "IsRelative") current.relative = value == "1";
  }
  flush();
  return out;
}

}  // namespace vx::extension_detector
