// The error of every shell operation.
#pragma once

#include <string>

#include "base/errors/result.hpp"

namespace vx::shell {

// A failure of a shell operation; `message` is its display text.
struct ShellError {
  std::string message;
  const std::string& display() const { return message; }
  bool operator==(const ShellError&) const = default;
};

template <class T>
using ShellResult = vx::Result<T, ShellError>;

inline vx::Err<ShellError> shell_err(std::string message) {
  return vx::err(ShellError{std::move(message)});
}

}  // namespace vx::shell
