/*
 * Keeps characters the game files cannot store out of text boxes, by one of two routes. A line
 * edit gets a validator that filters the proposed text before the box takes it; a text area has no
 * validator, so its text is cleaned after each change. Both pass whole code points, surrogate
 * pairs joined, to a test function, and both name a refused character in the status bar.
 */
#include "gui/editors/game_text.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextCursor>
#include <cstdint>
#include <string>

#include "core/data/cp437.h"

namespace qst::gui {

namespace {

constexpr int kNoteMilliseconds = 8000;

// A textblock stores the bytes up to 223 (each as its code + 32).
constexpr std::uint8_t kHighestTextblockByte = 223;

bool InTextblock(char32_t c) {
  if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == U'\n') return true;
  const auto byte = core::Cp437ByteOfGlyph(c);
  // 223 is the highest byte that fits: 223 + 32 = 255.
  return byte.has_value() && *byte <= kHighestTextblockByte;
}

QString CharacterName(char32_t c) {
  return QString("\"%1\" (U+%2)")
      .arg(QString::fromUcs4(&c, 1), QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, '0'));
}

// The text without the characters `stored` refuses; `first` the first of
// those, `before` how many UTF-16 units of them lay before `pos`.
QString Kept(const QString& text, bool (*stored)(char32_t), int pos, char32_t& first, int& before) {
  QString kept;
  kept.reserve(text.size());
  first = 0;
  before = 0;
  for (qsizetype i = 0; i < text.size();) {
    char32_t c = text[i].unicode();
    qsizetype units = 1;
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      units = 2;
    }
    if (stored(c)) {
      kept.append(text.mid(i, units));
    } else {
      // 0 means nothing was refused, so `stored` has to accept U+0000, as InCodePage437 does.
      if (first == 0) first = c;
      // For "a€b" with the cursor at 2, the euro sign at 1 counts one unit and the cursor moves to
      // 1; a surrogate pair counts two.
      if (i < pos) before += static_cast<int>(units);
    }
    i += units;
  }
  return kept;
}

}  // namespace

bool InCodePage437(char32_t c) {
  if (c < 0x80) return true;
  std::string utf8;
  core::AppendUtf8(utf8, c);
  bool lossless = false;
  core::Utf8ToCp437(utf8, &lossless);
  return lossless;
}

QString RefusedCharacterNote(char32_t c) {
  return CharacterName(c) + " is not taken: game texts hold only the characters of code page 437.";
}

QString RefusedTextblockNote(char32_t c) {
  return CharacterName(c) + " is not taken: a textblock holds only the characters of code page 437 up to 223.";
}

void ShowStatusNote(const QWidget* from, const QString& note) {
  if (auto* main = qobject_cast<QMainWindow*>(from->window())) main->statusBar()->showMessage(note, kNoteMilliseconds);
}

GameTextValidator::GameTextValidator(QWidget* box, bool (*stored)(char32_t))
    : QValidator(box), box_(box), stored_(stored) {}

QValidator::State GameTextValidator::validate(QString& input, int& pos) const {
  char32_t first = 0;
  int before = 0;
  QString kept = Kept(input, stored_, pos, first, before);
  if (first == 0) return Acceptable;
  input = kept;
  pos -= before;
  ShowStatusNote(box_, RefusedCharacterNote(first));
  // Still Acceptable, since `input` is already filtered: Invalid would make the line edit drop the
  // whole change, including the good part of a paste.
  return Acceptable;
}

void TakeOnlyGameText(QLineEdit* box) { box->setValidator(new GameTextValidator(box)); }

void TakeOnlyTextblockText(QPlainTextEdit* area) {
  QObject::connect(area, &QPlainTextEdit::textChanged, area, [area] {
    const QString raw = area->document()->toRawText();
    char32_t first = 0;
    // From the end, so that the positions before stay as they are.
    for (qsizetype i = raw.size(); i-- > 0;) {
      qsizetype from = i;
      char32_t c = raw[i].unicode();
      if (raw[i].isLowSurrogate() && i > 0 && raw[i - 1].isHighSurrogate()) {
        c = QChar::surrogateToUcs4(raw[i - 1], raw[i]);
        from = i - 1;
      }
      if (!InTextblock(c)) {
        QTextCursor cursor(area->document());
        cursor.setPosition(static_cast<int>(from));
        cursor.setPosition(static_cast<int>(i + 1), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();  // runs this again, on a text without it
        first = c;
        // One removal per run: `raw` is out of date now, and the nested run has already dealt with
        // the refused characters further forward.
        break;
      }
      i = from;
    }
    // Nested runs show their notes first, so after a paste with several refused characters the
    // note for the last one in the text stays.
    if (first != 0) ShowStatusNote(area, RefusedTextblockNote(first));
  });
}

}  // namespace qst::gui
