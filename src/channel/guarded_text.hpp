#pragma once
// A process-wide text; "unknown" means not set.
#include <string>

#include "base/runtime/guarded.hpp"

namespace vx {

inline constexpr const char* kUnknownText = "unknown";

// The channel's texts: "unknown" until set.
class GuardedText {
 public:
  std::string read() const { return value_.get(); }
  void write(std::string text) { value_.set(std::move(text)); }

 private:
  Guarded<std::string> value_{kUnknownText};
};

// A name for one process-wide GuardedText, made on first use, so that the
// value can be read from anywhere, static initialisers included.
template <GuardedText& (*Cell)()>
struct ProcessText {
  std::string read() const { return Cell().read(); }
  void write(std::string text) const { Cell().write(std::move(text)); }
};

}  // namespace vx
