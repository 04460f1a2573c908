// Boxes for game texts take only the characters the game can store: the
// characters of code page 437. A character outside it is refused where it
// is typed or pasted (the rest of a paste goes in), with a short note in the
// main window's status bar naming the character and why; nothing is
// written in its place.
#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace qst::gui {

// Whether a text box's character is stored as one byte of the code page.
bool InCodePage437(char32_t c);
// The status bar's notes for a refused character: in a game text, and in a
// textblock (which stores fewer).
QString RefusedCharacterNote(char32_t c);
QString RefusedTextblockNote(char32_t c);
// Shows `note` for a while in the status bar of the main window that holds
// `from` (nothing for a window shown on its own).
void ShowStatusNote(const QWidget* from, const QString& note);

// Takes out of a box's text every character `stored` refuses, and tells of
// the first one in the status bar.
class GameTextValidator : public QValidator {
 public:
  explicit GameTextValidator(QWidget* box, bool (*stored)(char32_t) = InCodePage437);
  State validate(QString& input, int& pos) const override;

 private:
  QWidget* box_;
  bool (*stored_)(char32_t);
};

// A line edit for a game text.
void TakeOnlyGameText(QLineEdit* box);
// A text area whose text goes back as textblock bytes (a character is
// stored when it is the picture of a byte, or a line break): the characters
// it refuses are taken out as they come in.
void TakeOnlyTextblockText(QPlainTextEdit* area);

}  // namespace qst::gui
