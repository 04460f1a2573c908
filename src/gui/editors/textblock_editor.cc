/*
 * Shows one textblock at a time: its numbers sit in bound boxes, while its text lives in a plain
 * text box that this class moves to and from the record by hand. The base class drives the reads,
 * saves and moves, and calls back here for the key, for filling the text box and for taking it
 * again. A change of the text runs through one slot that trims it to the field's size, renders it
 * in the preview and updates the edit mark. The boxes must exist before anything is bound or
 * shown, and the preview is fetched through `preview_` each time because it may not be there.
 */
#include "gui/editors/textblock_editor.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <cstring>
#include <limits>

#include "core/ansi/ansi_screen.h"
#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "core/data/prompter.h"
#include "core/data/status_text.h"
#include "core/editors/textblock_text.h"
#include "core/records/message_textblock_bank.h"
#include "gui/ansi/preview_window.h"
#include "gui/editors/game_text.h"
#include "gui/widgets/window_look.h"

namespace qst::gui {
namespace bt = qst::btrieve;

namespace {

// The limit counts stored bytes, not characters of the box: a line break takes two of them.
constexpr std::size_t kMostBytes = core::kTextblockDataWidth;

// Since `backFailed` is set, a failed move, insert or delete reads the shown record again.
// `writesAtPosition` keeps its default of false, so saves and deletes find their row by key, not
// by where the file stands.
StepEditorSpec TextblockSpec() {
  StepEditorSpec s;
  s.openFailed = "GETFIRST Textblock, Error: ";
  s.firstFailed = "GETFIRST Textblock, Error: ";
  s.nextFailed = "Next_Click, BGETNEXT, Textblock, Error: ";
  s.previousFailed = "cmdNext_Click, BGETPREVIOUS, Textblock, Error: ";
  s.lastFailed = "GETLAST Textblock, Error: ";
  s.gotoFailed = "Goto Error: ";
  s.saveReadFailed = "Error getting current record.";
  s.saveWriteFailed = "Save Error: ";
  s.nextAtEnd = "You are at the last record!";
  s.previousAtEnd = "You are at the first record!";
  s.gotoNotFound = "Record not found.";
  s.backFailed = "Error going to previously viewed record, close and open the textblock form.";
  s.insertFailed = "Insert, Error: ";
  s.deleteFailed = "Delete Error: ";
  return s;
}

// The sixteen colour buttons: the eight normal colours, then the bright ones.
constexpr const char* kColourCaptions[16] = {
    "Black",     "Red",        "Green",        "Brown",  "Blue",        "Purple",  "Cyan",        "Gray",
    "Dark Gray", "Bright Red", "Bright Green", "Yellow", "Bright Blue", "Magenta", "Bright Cyan", "White"};
// The index is the colour number that Swatch and ColourCode work from, so captions and names must
// keep the same order.
constexpr const char* kColourNames[16] = {
    "cmdBlack",    "cmdRed",        "cmdGreen",        "cmdBrown",  "cmdBlue",        "cmdPurple",
    "cmdCyan",     "cmdGray",       "cmdDarkGray",     "cmdBrightRed", "cmdBrightGreen", "cmdYellow",
    "cmdBrightBlue", "cmdMagenta",  "cmdBrightCyan",   "cmdWhite"};

// Colours 8 to 15 reuse the codes of 0 to 7 with the bright flag: 11 (Yellow) becomes foreground
// 33, bright, and 3 (Brown) the same 33 without it.
QIcon Swatch(int colour) {
  const core::Rgb c = core::AnsiForeground(30 + colour % 8, colour >= 8);
  QPixmap pixmap(12, 12);
  pixmap.fill(QColor(c.red, c.green, c.blue));
  return QIcon(pixmap);
}

QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

// Key numbers are limited to 16 signed bits, -32768 to 32767. A box that does not fit throws, so
// callers run this inside Guarded or where the base catches it.
std::int16_t KeyNumber(const QLineEdit* box) {
  return static_cast<std::int16_t>(core::ReadNumberBox(box->text().toStdString(),
                                                       std::numeric_limits<std::int16_t>::min(),
                                                       std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

// The order matters: BuildWindow creates the boxes that Bind needs, and OpenFirst fills them,
// which already runs the text slot and so needs `preview_` set. Number and part are bound
// show-only because ShownKey reads them back to find the row again.
TextblockEditor::TextblockEditor(core::GameFileSet& files, core::Prompter& prompter, PreviewLink preview,
                                 QWidget* parent)
    : StepEditor(TextblockSpec(), files, core::GameFileId::Textblock, prompter, parent), preview_(std::move(preview)) {
  setWindowTitle("Textblock Editor");
  // The window is as large as its layout needs.
  DeclareWindow(this, WindowFrame::Fixed, 0, 0);
  BuildWindow();
  Bind(number_, core::ShowOnly(core::Signed(files.Textblock.Number)));
  Bind(part_, core::ShowOnly(core::Signed(files.Textblock.PartNumber)));
  Bind(linkTo_, core::Signed(files.Textblock.LinkTo));
  OpenFirst();
}

void TextblockEditor::BuildWindow() {
  auto* layout = new QVBoxLayout(this);

  // Goto and the steps.
  gotoBlock_ = NumberBox("txtGotoBlock");
  gotoPart_ = NumberBox("txtGotoPart");
  for (QLineEdit* box : {gotoBlock_, gotoPart_}) {
    // Both boxes start with a number that KeyOf can read.
    box->setText("0");
    SetWidthInCharacters(box, 5);
  }
  auto* steps = new QHBoxLayout;
  steps->addWidget(Button("&Goto", "cmdGoto", [this] { GotoTyped(); }));
  steps->addWidget(BuddyLabel("Block#", gotoBlock_, this));
  steps->addWidget(gotoBlock_);
  steps->addWidget(BuddyLabel("Part#", gotoPart_, this));
  steps->addWidget(gotoPart_);
  steps->addStretch(1);
  steps->addWidget(Button("&Previous", "cmdPrevious", [this] { Previous(); }));
  steps->addWidget(Button("&Next", "cmdNext", [this] { Next(); }));
  steps->addWidget(Button("&First", "cmdFirst", [this] { First(); }));
  steps->addWidget(Button("&Last", "cmdLast", [this] { Last(); }));
  layout->addLayout(steps);

  auto* records = new QHBoxLayout;
  records->addWidget(Button("&Insert", "cmdInsert", [this] { Insert(); }));
  records->addWidget(Button("&Delete", "cmdDelete", [this] { Delete(); }));
  records->addWidget(Button("&Save", "cmdSave", [this] { SaveAndShow(); }));
  // GoBack reads the row again without saving, so the edits on the screen are dropped.
  records->addWidget(Button("Dis&card", "cmdDiscard", [this] { GoBack(); }));
  records->addWidget(NewUsedByButton());
  records->addStretch(1);
  layout->addLayout(records);

  // The record's numbers, the preview and the background switch.
  number_ = NumberBox("txtNumber", 11);
  part_ = NumberBox("txtPart", 6);
  linkTo_ = NumberBox("txtLinkTo");
  SetWidthInCharacters(number_, 11);
  SetWidthInCharacters(part_, 6);
  SetWidthInCharacters(linkTo_, 5);
  background_ = new QCheckBox("Set Background Color", this);
  background_->setObjectName("chkBGColor");
  auto* fields = new QHBoxLayout;
  fields->addWidget(BuddyLabel("Block #:", number_, this));
  fields->addWidget(number_);
  fields->addWidget(BuddyLabel("Part #:", part_, this));
  fields->addWidget(part_);
  fields->addWidget(BuddyLabel("Link to:", linkTo_, this));
  fields->addWidget(linkTo_);
  fields->addStretch(1);
  fields->addWidget(Button("S&how Preview", "ShowPreview", [this] { ShowPreview(); }));
  fields->addWidget(background_);
  layout->addLayout(fields);

  // Two rows of eight colour buttons.
  auto* colours = new QGroupBox("Insert ANSI Color Code:", this);
  auto* grid = new QGridLayout(colours);
  // Two rows of eight: colour 11 lands in row 1, column 3, below its normal counterpart 3.
  for (int i = 0; i < 16; ++i) {
    QPushButton* b = Button(kColourCaptions[i], kColourNames[i], [this, i] { InsertAtCaret(ColourCode(i)); });
    b->setIcon(Swatch(i));
    grid->addWidget(b, i / 8, i % 8);
  }
  layout->addWidget(colours);

  auto* special = new QGroupBox("Insert Special Characters:", this);
  auto* specialRow = new QHBoxLayout(special);
  specialRow->addWidget(Button("Line&break - |", "cmdLinebreak", [this] { InsertAtCaret("\n"); }));
  specialRow->addWidget(Button("&Ansi Reset Code", "cmdAnsiReset", [this] { InsertAtCaret("\x1b[0m"); }));
  specialRow->addStretch(1);
  layout->addWidget(special);

  // The text, in the terminal's fixed pitch, about one screen wide.
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("txtAnsi");
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Wide enough for a full terminal line of `kColumns` characters beside the scroll bar, which is
  // always on and so always takes its width. A narrower box would wrap lines that the terminal
  // shows whole.
  text_->setMinimumWidth(text_->fontMetrics().horizontalAdvance(QString(core::AnsiScreen::kColumns, QLatin1Char('M'))) +
                         text_->verticalScrollBar()->sizeHint().width() + 2 * text_->frameWidth() + 8);
  text_->setMinimumHeight(text_->fontMetrics().lineSpacing() * 14);
  TakeOnlyTextblockText(text_);
  // Trimming comes first, so that the preview and the mark see the text as it will stay. This also
  // runs when a record is shown, not only on typing.
  connect(text_, &QPlainTextEdit::textChanged, this, [this] {
    LimitLength();
    FollowText();
    UpdateMark();
  });
  layout->addWidget(text_, 1);
}

// Starts from the shared key so that the fields not set here, such as the filler, keep their
// values. The part box comes before the block box in the arguments; both are line edits, so a swap
// would compile unnoticed.
std::vector<std::uint8_t> TextblockEditor::KeyOf(const QLineEdit* part, const QLineEdit* block) const {
  core::TextblockKey key = files_.textblockKey;
  key.PartNumber = KeyNumber(part);
  key.Number = KeyNumber(block);
  std::vector<std::uint8_t> bytes(core::TextblockKey::kSize);
  key.Write(bytes.data());
  return bytes;
}

std::vector<std::uint8_t> TextblockEditor::ShownKey() const { return KeyOf(part_, number_); }

// Runs for each row shown, after the bound fields. Filling the box fires the text slot while
// `shownText_` still holds the previous text; the base updates the mark again once the row is
// complete.
void TextblockEditor::ShowUnbound() {
  const core::FixedText<core::kTextblockDataWidth>& stored = files_.Textblock.Data;
  const std::string text = core::DecodeTextblockText(std::string_view(stored.data(), stored.size()));
  text_->setPlainText(QString::fromStdString(core::TextblockBoxText(text)));
  // Read back from the document rather than kept from `text`, because the document has its own
  // form of line breaks and an untouched text would otherwise compare as edited.
  shownText_ = text_->document()->toRawText();
  TakeFocus();
}

// Compares texts instead of keeping a flag, so an edit typed back to the original counts as no
// edit.
bool TextblockEditor::UnboundEdited() const { return text_->document()->toRawText() != shownText_; }

// The text is not bound like the number boxes, so this is what ties the Data field to its control.
QWidget* TextblockEditor::UnboundControlOf(const core::FieldEntry& entry) const {
  return std::strcmp(entry.name, "Data") == 0 ? text_ : nullptr;
}

void TextblockEditor::TakeUnbound() {
  // A text the operator has not touched goes back as it was read, byte for
  // byte, whatever the stored field holds behind its end.
  if (text_->document()->toRawText() == shownText_) return;
  // The copy below takes the full width of the field, so the encoded text must be at least that
  // long.
  const std::string stored = core::EncodeTextblockText(TextBytes());
  std::memcpy(files_.Textblock.Data.data(), stored.data(), files_.Textblock.Data.size());
}

// The length limit, the save and the preview all use this conversion, so what is measured and
// rendered is what gets encoded.
std::string TextblockEditor::TextBytes() const {
  return core::TextblockBoxBytes(text_->document()->toRawText().toStdString());
}

// Runs after the change has happened and cuts back from the caret, so new input gives way before
// older text. With three bytes too many after a paste, the last three single-byte characters
// before the caret go; if the last one is a line break, it frees two bytes at once.
void TextblockEditor::LimitLength() {
  if (limiting_) return;
  std::size_t bytes = TextBytes().size();
  if (bytes <= kMostBytes) return;
  // The bytes a character of the box stands for: a line break is CR LF, a
  // character the code page lacks is dropped.
  auto bytesOf = [](QChar c) -> std::size_t {
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) return 2;
    return core::Cp437ByteOfGlyph(c.unicode()) ? 1 : 0;
  };
  // Removing text fires the slot again; the flag stops that nested call from trimming or rendering
  // half-finished text.
  limiting_ = true;
  // First what was just typed or inserted before the caret.
  QString raw = text_->document()->toRawText();
  const int caret = text_->textCursor().position();
  int from = caret;
  while (bytes > kMostBytes && from > 0) bytes -= bytesOf(raw[--from]);
  QTextCursor cursor(text_->document());
  cursor.setPosition(from);
  cursor.setPosition(caret, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  // Still too long means everything before the caret is gone already, as when the caret stands at
  // the start.
  if (bytes > kMostBytes) {
    // Then what lies past the end of the field.
    raw = text_->document()->toRawText();
    // Stops at the first character that does not fit whole: with one byte left, a line break is
    // dropped, not halved.
    std::size_t kept = 0;
    int to = 0;
    while (to < raw.size() && kept + bytesOf(raw[to]) <= kMostBytes) kept += bytesOf(raw[to++]);
    cursor.setPosition(to);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  text_->setTextCursor(cursor);
  limiting_ = false;
}

// Skipped during trimming; the outer run of the slot renders the final text afterwards.
void TextblockEditor::FollowText() {
  if (limiting_) return;
  if (PreviewWindow* preview = preview_(false)) preview->RenderText(TextBytes());
}

// Outside an MDI sub window the cast gives null and no window is activated.
void TextblockEditor::TakeFocus() {
  if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    if (QMdiArea* area = window->mdiArea()) area->setActiveSubWindow(window);
  }
  // The active editor comes to the front: the preview goes back in front of
  // it, or the editor would hide what it has just rendered.
  if (QMdiSubWindow* preview = PreviewChild()) preview->raise();
}

QMdiSubWindow* TextblockEditor::PreviewChild() const {
  PreviewWindow* preview = preview_(false);
  return preview != nullptr ? qobject_cast<QMdiSubWindow*>(preview->parentWidget()) : nullptr;
}

void TextblockEditor::PreviewBeside() {
  if (QMdiSubWindow* preview = PreviewChild()) BringBeside(preview, qobject_cast<QMdiSubWindow*>(parentWidget()));
}

// Colour 1 gives ESC[0;31m, or ESC[0;41m with the background box checked; colour 9 gives ESC[1;31m
// either way. The leading 0 resets earlier attributes, so a normal colour after a bright one does
// not stay bright.
std::string TextblockEditor::ColourCode(int colour) const {
  const char digit = static_cast<char>('0' + colour % 8);
  if (colour >= 8) return std::string("\x1b[1;3") + digit + "m";
  return std::string(background_->isChecked() ? "\x1b[0;4" : "\x1b[0;3") + digit + "m";
}

// Inserts at the start of a selection and leaves the selected text in place, where a plain
// insertText would replace it.
void TextblockEditor::InsertAtCaret(std::string_view bytes) {
  QTextCursor cursor = text_->textCursor();
  const int at = cursor.selectionStart();
  cursor.clearSelection();
  cursor.setPosition(at);
  cursor.insertText(QString::fromStdString(core::TextblockBoxText(bytes)));
  text_->setTextCursor(cursor);
  text_->setFocus();
}

void TextblockEditor::ShowPreview() {
  if (PreviewWindow* preview = preview_(true)) preview->RenderText(TextBytes());
  TakeFocus();
  PreviewBeside();
}

void TextblockEditor::SaveAndShow() {
  if (loaded()) StepEditor::SaveAndShow();
}

// The key is read before Goto saves, so an unusable number stops here with its message and nothing
// is written.
void TextblockEditor::GotoTyped() {
  std::vector<std::uint8_t> key;
  if (!Guarded([&] { key = KeyOf(gotoPart_, gotoBlock_); })) return;
  Goto(key);
}

// The result is read off the window after the move and compares the block number only, not the
// part.
bool TextblockEditor::GotoBlock(std::int64_t block, std::int64_t part) {
  gotoBlock_->setText(QString::number(block));
  gotoPart_->setText(QString::number(part));
  GotoTyped();
  return loaded() && number_->text() == QString::number(block);
}

// Saves first because the new row takes over the shared record and the controls. With block 41
// shown the proposal is 42, with nothing shown it is 1; a cancelled or empty answer stops, but the
// save has been made.
void TextblockEditor::Insert() {
  if (loaded()) Save();
  const std::int64_t shown = loaded() ? core::EnteredValue(number_->text().toStdString()) : 0;
  const auto block = prompter_.input("New TextBlock Number", "Insert", std::to_string(shown + 1));
  if (!block || block->empty()) return;
  const auto part = prompter_.input("New TextBlock Part Number", "Insert", "0");
  if (!part || part->empty()) return;
  // Both numbers travel in 16 bits in every keyed read, so a block outside
  // that range could never be read back.
  std::int64_t number = 0;
  std::int64_t partNumber = 0;
  // Both answers are read before the shared record is touched, so a bad one leaves it intact.
  if (!Guarded([&] {
        number = core::ReadNumberBox(*block, std::numeric_limits<std::int16_t>::min(),
                                     std::numeric_limits<std::int16_t>::max());
        partNumber = core::ReadNumberBox(*part, std::numeric_limits<std::int16_t>::min(),
                                         std::numeric_limits<std::int16_t>::max());
      })) {
    return;
  }
  core::TextblockRecord& row = files_.Textblock;
  // Cleared so that the shown block's link and text do not carry over. If the insert is refused,
  // InsertRecord restores the record from the data buffer.
  row = core::TextblockRecord{};
  row.PartNumber = static_cast<std::int16_t>(partNumber);
  // The same filler that KeyOf puts into its keys, so the new row and later lookups agree on it.
  row.Reserved2 = files_.textblockKey.Filler;
  row.Number = static_cast<std::int32_t>(number);
  InsertRecord();
}

// Does not save first, since the edits would go with the record. Afterwards `loaded()` tells
// whether OpenFirst found another row to show.
void TextblockEditor::Delete() {
  if (!loaded()) return;
  DeleteShown(false);
  if (!loaded()) {
    // The file is empty now: nothing is shown, and nothing can be saved.
    for (QLineEdit* box : {number_, part_, linkTo_}) box->clear();
    text_->clear();
  }
}

// A window can be shown more than once, so `opened_` limits the preview's opening to the first
// time; one the operator has closed does not come back by itself.
void TextblockEditor::showEvent(QShowEvent* event) {
  StepEditor::showEvent(event);
  if (opened_) return;
  opened_ = true;
  // The preview opens with the editor and shows its text; the editor keeps
  // the focus.
  if (PreviewWindow* preview = preview_(true)) preview->RenderText(TextBytes());
  TakeFocus();
  PreviewBeside();
}

// The base saves first, and a save shows the row again, which renders into the preview; the
// preview therefore closes last.
void TextblockEditor::closeEvent(QCloseEvent* event) {
  StepEditor::closeEvent(event);
  if (PreviewWindow* preview = preview_(false)) {
    if (auto* window = qobject_cast<QMdiSubWindow*>(preview->parentWidget())) {
      window->close();
    } else {
      preview->close();
    }
  }
}

}  // namespace qst::gui
