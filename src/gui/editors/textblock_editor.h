// The "Textblock Editor": one part of one textblock at a time as editable
// text, stepped through in key order like the room editor, with buttons that
// put colour codes and line breaks at the caret, and the preview window
// following the text as a player's terminal would show it.
#pragma once

#include <QCheckBox>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <string>
#include <string_view>

#include "gui/editors/step_editor.h"

namespace qst::gui {

class PreviewWindow;

class TextblockEditor : public StepEditor {
  Q_OBJECT
 public:
  // Finds the preview window; with `open`, opens it first when it is closed.
  // Null when it is closed (and not opened).
  using PreviewLink = std::function<PreviewWindow*(bool open)>;

  TextblockEditor(core::GameFileSet& files, core::Prompter& prompter, PreviewLink preview,
                  QWidget* parent = nullptr);

  // The buttons that are more than a step of the base.
  void SaveAndShow();  // "&Save": as the base, once a block is shown
  void GotoTyped();    // "&Goto": the block and part of the two goto boxes
  // Goes to a block and part as Goto does with them typed; true when it is shown.
  bool GotoBlock(std::int64_t block, std::int64_t part);
  void Insert();
  void Delete();
  void ShowPreview();
  // Puts `bytes` into the text at the caret (before a selection, which
  // stays); the caret ends just after them and the text box has the focus.
  void InsertAtCaret(std::string_view bytes);
  // What a colour button inserts: its code, or with "Set Background Color"
  // checked and a normal (not bright) colour, the background code.
  std::string ColourCode(int colour) const;

  // The text box's text as the code page 437 bytes the preview renders.
  std::string TextBytes() const;

  QPlainTextEdit* textBox() const { return text_; }

 protected:
  std::vector<std::uint8_t> ShownKey() const override;
  void ShowUnbound() override;
  void TakeUnbound() override;
  bool UnboundEdited() const override;
  QWidget* UnboundControlOf(const core::FieldEntry& entry) const override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildWindow();
  // Keeps the text within the field: what was just typed or inserted past
  // its end is taken back.
  void LimitLength();
  void FollowText();
  // Activates the editor, with the preview (when open) still in front.
  void TakeFocus();
  // The preview's child window, when the preview is open.
  QMdiSubWindow* PreviewChild() const;
  // Brings the preview to the front, beside the editor when the editor
  // covers it and there is room.
  void PreviewBeside();
  // The key of a part and block number box pair; throws on overflow.
  std::vector<std::uint8_t> KeyOf(const QLineEdit* part, const QLineEdit* block) const;

  PreviewLink preview_;
  QLineEdit* number_ = nullptr;
  QLineEdit* part_ = nullptr;
  QLineEdit* linkTo_ = nullptr;
  QLineEdit* gotoBlock_ = nullptr;
  QLineEdit* gotoPart_ = nullptr;
  QCheckBox* background_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QString shownText_;  // the box as the shown record filled it
  bool opened_ = false;  // the preview opened with the window
  bool limiting_ = false;
};

}  // namespace qst::gui
