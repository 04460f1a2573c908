// A Prompter that records every message and question and answers from a
// queue: for tests, and for headless runs that must not stop to ask.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/data/prompter.h"

namespace qst::core {

class ScriptedPrompter : public Prompter {
 public:
  struct Shown {
    enum class Kind { Message, Question, Input } kind;
    std::string text;
    std::string title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    Answer preferred = Answer::Ok;
    std::string proposed;  // an input box's proposed answer
  };

  // Answers for the next questions, in order; when the queue is empty a
  // question gets `fallback` (No unless set).
  void queueAnswer(Answer a) { answers_.push_back(a); }
  void queueInput(std::optional<std::string> text) { inputs_.push_back(std::move(text)); }
  void setFallback(Answer a) { fallback_ = a; }

  void message(const std::string& text, Icon icon, const std::string& title) override;
  Answer ask(const std::string& text, const std::string& title, Buttons buttons, Answer preferred,
             Icon icon) override;
  std::optional<std::string> input(const std::string& prompt, const std::string& title,
                                   const std::string& proposed) override;

  const std::vector<Shown>& shown() const { return shown_; }
  // Only the texts, in order.
  std::vector<std::string> texts() const;
  void clear() { shown_.clear(); }

 private:
  std::vector<Shown> shown_;
  std::deque<Answer> answers_;
  std::deque<std::optional<std::string>> inputs_;
  Answer fallback_ = Answer::No;
};

// A Progress that does nothing, for headless work.
class SilentProgress : public Progress {
 public:
  void setTitle(const std::string&) override {}
  void setLabel(const std::string&) override {}
  void setValue(int) override {}
  void setPanel(int, const std::string&) override {}
  void pump() override {}
};

}  // namespace qst::core
