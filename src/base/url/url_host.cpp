/*
 * Reads the scheme, host and port of a URL in the manner of the URL Standard, and renders and
 * compares hosts. parse_url trims the text, cuts out the scheme and the authority, lets
 * split_authority separate host and port, and hands the host to parse_host, which settles on IPv6,
 * IPv4, a domain or opaque text. User information, path, query and fragment are dropped without a
 * check of their content. Comparisons work on the parsed values, so different spellings of one
 * address can match.
 */
#include "base/url/url_host.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/url/domain_to_ascii.hpp"

namespace vx::url {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Needs a character that passed is_hex; others give a meaningless number.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  return lower(c) - 'a' + 10;
}

// For these schemes parse_url takes a backslash as a slash, and an unbracketed host is read as a
// domain or IPv4 address; other schemes keep it as opaque text.
bool is_special(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

bool forbidden_host_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// A "%" still present after percent_decode is refused, so escapes are not decoded twice: "a%2541"
// becomes "a%41" and fails here.
bool forbidden_domain_point(unsigned char c) {
  return forbidden_host_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && is_hex(in[i + 1]) && is_hex(in[i + 2])) {
      out.push_back(static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2])));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

// One IPv4 part: decimal, 0x hexadecimal or 0 octal. None when invalid.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  // An empty part is invalid, so "1..2" is refused, yet a bare "0x" counts as 0 below.
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : part) {
    int digit;
    if (radix == 16 && is_hex(c)) {
      digit = hex_value(c);
    } else if (radix == 10 && is_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Without the cap a long run of digits could wrap round 64 bits and look small. The cap lies
    // above 2^32, so parse_ipv4 refuses it in any position.
    if (value > 0xFFFFFFFFFFull) value = 0xFFFFFFFFFFull;  // stays "too big"
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

bool ends_in_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') {
    if (domain.size() == 1) return false;
    domain.remove_suffix(1);
  }
  std::size_t dot = domain.rfind('.');
  std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  if (std::all_of(last.begin(), last.end(), is_digit)) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
  auto parts = split_dots(text);
  // One trailing dot is allowed: "127.0.0.1." splits into five parts, the last one empty.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills all the bytes that the earlier ones leave. "127.1" has two numbers, so
  // the limit is 1 << 24 and the address becomes 1 + (127 << 24), which is 127.0.0.1.
  std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  return static_cast<std::uint32_t>(address);
}

// Takes the text between the brackets. piece is the next of the eight 16-bit slots, and compress
// is the slot that follows the "::", or -1 while none was seen. Pieces are stored from the left,
// and those after the "::" are moved at the end.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> char { return i < in.size() ? in[i] : '\0'; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // The "::" uses up one slot, so it stands for at least one zero piece.
    compress = ++piece;
  }
  while (p < in.size()) {
    // Keeps the index inside the array: anything after the eighth piece is refused before it is
    // stored.
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The dot shows that the digits just read begin an IPv4 tail, so they are read again as
      // decimal. The tail fills two slots, hence the limit of 6 for piece.
      p -= static_cast<std::size_t>(length);
      if (piece > 6) return std::nullopt;
      int seen = 0;
      while (p < in.size()) {
        int ipv4_piece = -1;
        if (seen > 0) {
          if (at(p) == '.' && seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_digit(at(p))) return std::nullopt;
        while (is_digit(at(p))) {
          int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(
            address[static_cast<std::size_t>(piece)] * 0x100 + ipv4_piece);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // Something must follow the colon, so "1:" is refused; in "1::" the second colon is left for
      // the next round, which records the "::".
      if (p >= in.size()) return std::nullopt;
    } else if (p < in.size()) {
      return std::nullopt;
    }
    address[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // Moves the pieces after the "::" to the end, last one first. "::1" has its 1 in slot 1, with
    // compress 1 and piece 2, so one swap with slot 7 gives seven zeros and a 1.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[static_cast<std::size_t>(piece)],
                address[static_cast<std::size_t>(compress + swaps - 1)]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::optional<UrlHost> parse_host(std::string_view input, bool special) {
  UrlHost host;
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    host.kind = UrlHost::Kind::Ipv6;
    host.ipv6 = *address;
    return host;
  }
  if (!special) {
    // Opaque host: checked, then C0 controls and non-ASCII percent-encoded.
    std::string out;
    for (char ch : input) {
      auto c = static_cast<unsigned char>(ch);
      // A "%" is not forbidden here and stays as written, and letter case is kept.
      if (forbidden_host_point(c)) return std::nullopt;
      if (c <= 0x1F || c >= 0x7F) {
        static const char* digits = "0123456789ABCDEF";
        out += '%';
        out += digits[c >> 4];
        out += digits[c & 0xF];
      } else {
        out += ch;
      }
    }
    if (out.empty()) return host;  // no host
    host.kind = UrlHost::Kind::Domain;
    host.text = std::move(out);
    return host;
  }
  std::optional<std::string> ascii;
  if (input.find('%') == std::string_view::npos) {
    ascii = domain_to_ascii(input);
  } else {
    ascii = domain_to_ascii(percent_decode(input));
  }
  if (!ascii || ascii->empty()) return std::nullopt;
  for (char c : *ascii) {
    if (forbidden_domain_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (ends_in_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    host.kind = UrlHost::Kind::Ipv4;
    host.ipv4 = *address;
    return host;
  }
  host.kind = UrlHost::Kind::Domain;
  host.text = std::move(*ascii);
  return host;
}

struct Authority {
  std::string_view host;
  std::optional<std::uint16_t> port;
};

// Splits "userinfo@host:port" and checks the port.
std::optional<Authority> split_authority(std::string_view authority, bool special) {
  // The last "@" ends the user information, so an earlier one cannot shift the host: "a@b@c" has
  // the host "c".
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  bool in_brackets = false;
  std::size_t colon = std::string_view::npos;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
    // Colons inside brackets belong to an IPv6 address and do not start the port.
    if (authority[i] == ':' && !in_brackets) {
      colon = i;
      break;
    }
  }
  Authority out;
  out.host = authority.substr(0, colon);
  if (colon != std::string_view::npos) {
    std::string_view port = authority.substr(colon + 1);
    if (!std::all_of(port.begin(), port.end(), is_digit)) return std::nullopt;
    std::size_t first = port.find_first_not_of('0');
    // At most five digits may follow the leading zeros, which keeps atol in range however long the
    // text is; "00080" is 80. An empty port, as in "host:", leaves the port unset.
    if (first != std::string_view::npos && port.size() - first > 5) return std::nullopt;
    if (!port.empty()) {
      const long value = std::atol(std::string(port).c_str());
      if (value > 65535) return std::nullopt;
      out.port = static_cast<std::uint16_t>(value);
    }
    if (out.host.empty() && !port.empty()) return std::nullopt;
  }
  if (at != std::string_view::npos && out.host.empty()) return std::nullopt;
  if (special && out.host.empty()) return std::nullopt;
  return out;
}

bool is_drive_letter(std::string_view text) {
  return text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view raw) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines anywhere.
  std::size_t begin = 0;
  std::size_t end = raw.size();
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) --end;
  std::string_view url = raw.substr(begin, end - begin);
  std::string cleaned;
  bool has_breaks = false;
  for (char ch : url) has_breaks |= (ch == '\t' || ch == '\n' || ch == '\r');
  if (has_breaks) {
    cleaned.reserve(url.size());
    for (char ch : url) {
      if (ch != '\t' && ch != '\n' && ch != '\r') cleaned.push_back(ch);
    }
    // url now points into cleaned, which is declared outside this block so that it outlives the
    // views cut from it.
    url = cleaned;
  }

  if (url.empty() || !is_alpha(url[0])) return std::nullopt;
  std::size_t i = 1;
  while (i < url.size() && (is_alpha(url[i]) || is_digit(url[i]) || url[i] == '+' ||
                            url[i] == '-' || url[i] == '.')) {
    ++i;
  }
  if (i >= url.size() || url[i] != ':') return std::nullopt;
  std::string scheme(url.substr(0, i));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), lower);
  std::string_view rest = url.substr(i + 1);
  const bool special = is_special(scheme);
  auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };

  ParsedUrl parsed;
  parsed.scheme = scheme;
  if (scheme == "file") {
    if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
      rest.remove_prefix(2);
      std::size_t stop = 0;
      while (stop < rest.size() && !is_slash(rest[stop]) && rest[stop] != '?' &&
             rest[stop] != '#') {
        ++stop;
      }
      std::string_view host_text = rest.substr(0, stop);
      if (host_text.empty() || is_drive_letter(host_text)) return parsed;
      auto host = parse_host(host_text, true);
      if (!host) return std::nullopt;
      // For file URLs "localhost" means the same as no host, so both spellings give the same
      // result.
      if (host->kind != UrlHost::Kind::Domain || host->text != "localhost") {
        parsed.host = std::move(*host);
      }
    }
    return parsed;
  }

  if (special) {
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
  } else if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
    rest.remove_prefix(2);
  } else {
    return parsed;  // a path-only URL such as "mailto:x"
  }
  std::size_t stop = 0;
  while (stop < rest.size() && !is_slash(rest[stop]) && rest[stop] != '?' && rest[stop] != '#') {
    ++stop;
  }
  auto authority = split_authority(rest.substr(0, stop), special);
  if (!authority) return std::nullopt;
  if (authority->port && authority->port != default_port(scheme)) parsed.port = authority->port;
  if (authority->host.empty()) return parsed;
  auto host = parse_host(authority->host, special);
  if (!host) return std::nullopt;
  parsed.host = std::move(*host);
  return parsed;
}

std::optional<UrlHost> parse_url_host(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed) return std::nullopt;
  return std::move(parsed->host);
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::string serialize_host(const UrlHost& host) {
  switch (host.kind) {
    case UrlHost::Kind::None:
      return "";
    case UrlHost::Kind::Domain:
      return host.text;
    case UrlHost::Kind::Ipv4: {
      std::string out;
      for (int shift = 24; shift >= 0; shift -= 8) {
        if (!out.empty()) out += '.';
        out += std::to_string((host.ipv4 >> shift) & 0xFF);
      }
      return out;
    }
    case UrlHost::Kind::Ipv6: {
      // The first longest run of two or more zero pieces becomes "::".
      int best = -1;
      int best_length = 1;
      for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && host.ipv6[static_cast<std::size_t>(j)] == 0) ++j;
        // The strict comparison keeps the first of equally long runs, and starting from a length
        // of 1 leaves a lone zero piece written as "0".
        if (j - i > best_length) {
          best = i;
          best_length = j - i;
        }
        i = j == i ? i + 1 : j;
      }
      static constexpr char kHex[] = "0123456789abcdef";
      std::string out = "[";
      for (int i = 0; i < 8; ++i) {
        if (i == best) {
          // The piece before the run has already added its colon, so one more completes the "::";
          // a run at the start needs both.
          out += i == 0 ? "::" : ":";
          i += best_length - 1;
          continue;
        }
        std::uint16_t piece = host.ipv6[static_cast<std::size_t>(i)];
        std::string digits;
        // The body runs once even for a zero piece, which is then written as "0"; leading zeros
        // are not written.
        do {
          digits.insert(digits.begin(), kHex[piece & 0xF]);
          piece = static_cast<std::uint16_t>(piece >> 4);
        } while (piece != 0);
        out += digits;
        if (i != 7) out += ':';
      }
      out += ']';
      return out;
    }
  }
  return "";
}

// Ports can be compared directly because parse_url has dropped the default ones: an explicit 443
// equals no port. A URL that does not read, on either side, gives false.
bool is_same_https_origin(std::string_view url, std::string_view base_url) {
  auto target = parse_url(url);
  auto base = parse_url(base_url);
  return target && base && target->scheme == "https" && base->scheme == "https" &&
         target->host.kind != UrlHost::Kind::None && same_url_host(target->host, base->host) &&
         target->port == base->port;
}

// Domain texts are compared exactly, which suits special schemes because parse_host has normalised
// them; opaque hosts that differ in case do not match. Two absent hosts count as equal, so a
// caller that needs a real host must test for it, as is_same_https_origin does.
bool same_url_host(const UrlHost& a, const UrlHost& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case UrlHost::Kind::None:
      return true;
    case UrlHost::Kind::Domain:
      return a.text == b.text;
    case UrlHost::Kind::Ipv4:
      return a.ipv4 == b.ipv4;
    case UrlHost::Kind::Ipv6:
      return a.ipv6 == b.ipv6;
  }
  return false;
}

bool same_host(std::string_view a, std::string_view b) {
  auto ha = parse_url_host(a);
  if (!ha) return false;
  auto hb = parse_url_host(b);
  return hb && same_url_host(*ha, *hb);
}

}  // namespace vx::url
