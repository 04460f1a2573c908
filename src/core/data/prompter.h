// How core talks to the operator: messages, questions and input boxes through
// a Prompter, long work through a Progress. The windows implement both; tests
// use the scripted prompter, which records every text and answers from a queue.
#pragma once

#include <optional>
#include <string>

namespace qst::core {

enum class Icon { None, Information, Exclamation, Critical, Question };
enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel };
enum class Answer { Ok, Yes, No, Cancel };

class Prompter {
 public:
  virtual ~Prompter() = default;
  // A message box with an OK button.
  virtual void message(const std::string& text, Icon icon = Icon::None,
                       const std::string& title = {}) = 0;
  // A question; `preferred` is the default button.
  virtual Answer ask(const std::string& text, const std::string& title, Buttons buttons,
                     Answer preferred, Icon icon = Icon::None) = 0;
  // An input box; an empty optional is Cancel.
  virtual std::optional<std::string> input(const std::string& prompt, const std::string& title,
                                           const std::string& proposed) = 0;
};

class Progress {
 public:
  virtual ~Progress() = default;
  virtual void setTitle(const std::string& caption) = 0;
  virtual void setLabel(const std::string& text) = 0;
  virtual void setValue(int percent) = 0;
  virtual void setPanel(int panel, const std::string& text) = 0;
  // Lets pending window events run (the windows throttle this).
  virtual void pump() = 0;
  // Whether the operator has asked the work to stop (the progress window's
  // Cancel). A job looks at it between rows, stops at the next row and keeps
  // its all-or-nothing rule: what it wrote is undone.
  virtual bool cancelled() const { return false; }
  // The work has ended, done, failed or cancelled, before its closing
  // message: what the operator is offered now is to close the window that
  // showed it, no longer to stop it. The runner of the tools calls it where
  // a run ends.
  virtual void finished() {}
};

}  // namespace qst::core
