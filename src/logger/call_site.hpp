#pragma once
// Where a log call is written: its file and line, taken at the call site as
// CallSite does (which clang 14, the fuzzing compiler, lacks
// with this standard library). Use it as a defaulted last parameter:
//   void f(..., CallSite where = CallSite::current());
#include <cstdint>

namespace vx {

class CallSite {
 public:
  static constexpr CallSite current(const char* file = __builtin_FILE(),
                                    std::uint32_t line = __builtin_LINE()) {
    return CallSite(file, line);
  }
  constexpr const char* file_name() const { return file_; }
  constexpr std::uint32_t line() const { return line_; }

 private:
  constexpr CallSite(const char* file, std::uint32_t line) : file_(file), line_(line) {}
  const char* file_;
  std::uint32_t line_;
};

}  // namespace vx
