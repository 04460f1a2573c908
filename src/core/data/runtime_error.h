// Failures inside the program (a value too large for its field, text that is
// not a number, an index out of range...), each with its class number. An
// operation that meets one throws RuntimeFailure; the handler at the edge
// catches it and shows ShowRuntimeError, so nothing after the failing step is
// written.
#pragma once

#include <stdexcept>
#include <string>

namespace qst::core {

class Prompter;

namespace failure {
inline constexpr int kInvalidCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscript = 9;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kFileLocked = 70;
inline constexpr int kInvalidProperty = 380;
}  // namespace failure

class RuntimeFailure : public std::runtime_error {
 public:
  explicit RuntimeFailure(int failureClass);
  int failureClass() const { return class_; }

 private:
  int class_;
};

// The message text of a failure class.
std::string RuntimeErrorText(int failureClass);
// Shows that text in a plain message box.
void ShowRuntimeError(Prompter& prompter, int failureClass);

}  // namespace qst::core
