/*
 * Stands in for the operator: each call is recorded first and then answered without waiting.
 * Questions and input boxes take from separate queues, so their answers can be queued
 * independently of how the two kinds alternate.
 */
#include "core/data/scripted_prompter.h"

namespace qst::core {

void ScriptedPrompter::message(const std::string& text, Icon icon, const std::string& title) {
  shown_.push_back({Shown::Kind::Message, text, title, icon, Buttons::Ok, Answer::Ok, {}});
}

Answer ScriptedPrompter::ask(const std::string& text, const std::string& title, Buttons buttons,
                             Answer preferred, Icon icon) {
  shown_.push_back({Shown::Kind::Question, text, title, icon, buttons, preferred, {}});
  // The fallback is used even if the question prefers another button, and a queued answer is not
  // checked against the buttons offered.
  if (answers_.empty()) return fallback_;
  const Answer a = answers_.front();
  answers_.pop_front();
  return a;
}

std::optional<std::string> ScriptedPrompter::input(const std::string& prompt, const std::string& title,
                                                   const std::string& proposed) {
  shown_.push_back({Shown::Kind::Input, prompt, title, Icon::None, Buttons::OkCancel, Answer::Ok, proposed});
  // With nothing queued the proposed text is accepted as it is. A queued nullopt is returned and
  // acts as Cancel.
  if (inputs_.empty()) return proposed;
  auto a = inputs_.front();
  inputs_.pop_front();
  return a;
}

std::vector<std::string> ScriptedPrompter::texts() const {
  std::vector<std::string> out;
  for (const auto& s : shown_) out.push_back(s.text);
  return out;
}

}  // namespace qst::core
