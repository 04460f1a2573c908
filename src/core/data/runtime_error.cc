/*
 * Gives each failure class its message text, used both for the exception and for the message box.
 * RuntimeFailure passes the text to its base, so what() returns the same words that
 * ShowRuntimeError displays for that class.
 */
#include "core/data/runtime_error.h"

#include "core/data/prompter.h"

namespace qst::core {

RuntimeFailure::RuntimeFailure(int failureClass)
    : std::runtime_error(RuntimeErrorText(failureClass)), class_(failureClass) {}

std::string RuntimeErrorText(int failureClass) {
  switch (failureClass) {
    case failure::kOverflow: return "Error 6, Overflow -- One of your values is too large";
    case failure::kOutOfMemory: return "Error 7: Out of memory : Can't open another database. Try closing one first.";
    case failure::kSubscript: return "Error 9: Subscript out of range";
    case failure::kTypeMismatch: return "Error 13, Type mismatch -- One of your values was probably not entered";
    case failure::kFileLocked: return "Error 70, File is locked by another process!";
    case failure::kInvalidProperty: return "Error 380: Invalid property value";
    // Classes without a text of their own end here, kInvalidCall among them, which reads "Error:
    // 5".
    default: return "Error: " + std::to_string(failureClass);
  }
}

void ShowRuntimeError(Prompter& prompter, int failureClass) {
  prompter.message(RuntimeErrorText(failureClass), Icon::None);
}

}  // namespace qst::core
