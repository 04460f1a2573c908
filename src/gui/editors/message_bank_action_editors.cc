/*
 * Builds three small windows that step through the message, bankbook and action files one record
 * at a time. SmallStepEditor adds the two button rows and the insert and delete sequences to
 * StepEditor; the editors derived from it create their boxes and bind them to the shared record in
 * the GameFileSet. An insert runs RowForInsert, which saves the shown record, then the prompts,
 * then InsertRow, which loads the copied row into that record and changes its key fields. The
 * constructors create boxes, then button rows, then bindings, and call OpenFirst last.
 */
#include "gui/editors/message_bank_action_editors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cstring>
#include <limits>

#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "core/data/lookups.h"
#include "core/data/prompter.h"
#include "core/data/runtime_error.h"
#include "core/data/status_text.h"
#include "core/records/action.h"
#include "core/records/key_bytes.h"
#include "core/records/message_textblock_bank.h"
#include "core/refs/reference_index.h"
#include "gui/widgets/window_look.h"
#include "gui/editors/editor_layout.h"

namespace qst::gui {
namespace bt = qst::btrieve;

namespace {

using core::ShowOnly;
using core::Signed;
using core::Text;
using core::TrimmedRight;

// The widest a message or action line is stored.
constexpr int kLineCharacters = 74;

StepEditorSpec MessageSpec() {
  StepEditorSpec s;
  s.openFailed = "LoadMessage, BGETFIRST, Message, Error: ";
  s.firstFailed = "cmdFirst_Click, BGETFIRST, Message, Error: ";
  s.nextFailed = "cmdNext_Click, BGETNEXT, Message, Error: ";
  s.previousFailed = "cmdPrevious_Click, BGETPREVIOUS, Message, Error: ";
  s.lastFailed = "cmdLast_Click, BGETLAST, Message, Error: ";
  s.gotoFailed = "cmdGoto_Click(), BGETEQUAL, Message, Error: ";
  s.saveReadFailed = "Save Error, BGETEQUAL, Message, Error: ";
  s.saveWriteFailed = "cmd_Save, Error: ";
  s.insertFailed = "cmdInsert, BINSERT, Error: ";
  s.deleteFailed = "cmdDelete, BDELETE, Error: ";
  return s;
}

// Neither gotoFailed nor saveReadFailed is set: bankbooks have no Goto, and a save writes at the
// current position instead of finding the row by key first.
StepEditorSpec BankSpec() {
  StepEditorSpec s;
  s.openFailed = "LoadBank, BGETFIRST, Bank, Error: ";
  s.firstFailed = "cmdFirst_Click, BGETFIRST, Bank, Error: ";
  s.nextFailed = "cmdNext_Click, BGETNEXT, Bank, Error: ";
  s.previousFailed = "cmdPrevious_Click, BGETPREVIOUS, Bank, Error: ";
  s.lastFailed = "cmdLast_Click, BGETLAST, Bank, Error: ";
  s.saveWriteFailed = "cmd_Save, Error: ";
  s.insertFailed = "cmdInsert, BINSERT, Error: ";
  s.deleteFailed = "cmdDelete, BDELETE, Error: ";
  // A name may keep books at several banks, so its key need not find the
  // book shown; the editor is the only reader of the file while it is open.
  s.writesAtPosition = true;
  return s;
}

// gotoFailed serves more than Goto here: ActionEditor also shows it when the read by key in
// DiscardShown or at the end of Insert fails.
StepEditorSpec ActionSpec() {
  StepEditorSpec s;
  s.openFailed = "LoadAction, BGETFIRST, Action, Error: ";
  s.firstFailed = "cmdFirst_Click, BGETFIRST, Action, Error: ";
  s.nextFailed = "cmdNext_Click, BGETNEXT, Action, Error: ";
  s.previousFailed = "cmdPrevious_Click, BGETPREVIOUS, Action, Error: ";
  s.lastFailed = "cmdLast_Click, BGETLAST, Action, Error: ";
  s.gotoFailed = "cmdGoto_Click(), BGETEQUAL, Action, Error: ";
  s.saveReadFailed = "Save Error, BGETEQUAL, Action, Error: ";
  s.saveWriteFailed = "cmd_Save, Error: ";
  s.insertFailed = "cmdInsert, BINSERT, Error: ";
  s.deleteFailed = "cmdDelete, BDELETE, Error: ";
  return s;
}

// The 4-byte key of a message number box; a number outside the signed
// 32-bit range is the overflow failure.
std::vector<std::uint8_t> NumberKey(const QLineEdit* box) {
  const auto n = core::ReadNumberBox(box->text().toStdString(), std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
  std::vector<std::uint8_t> key(4);
  // Lowest byte first: 258 becomes 02 01 00 00 and -1 becomes FF FF FF FF. The cast loses nothing,
  // as the limits above are those of a 32-bit integer.
  core::PutLittleEndian32(key.data(), static_cast<std::int32_t>(n));
  return key;
}

// The key of an action word as a box shows it.
std::vector<std::uint8_t> WordKey(const QLineEdit* box) {
  std::vector<std::uint8_t> key(core::ActionKey::kSize);
  // The box holds Unicode while the file's text is code page 437, so the word is converted before
  // the key is built; its raw UTF-8 bytes would not match a stored word with accented letters.
  core::ActionKey::ForWord(core::Utf8ToCp437(box->text().toStdString())).Write(key.data());
  return key;
}

// A line of text written without its trailing blanks, then a NUL and blanks.
core::FieldBinding Line(core::FieldRef field) { return TrimmedRight(Text(field)); }

// A box for a line of at most 74 characters, as wide as a full line.
QLineEdit* LineBox(QWidget* parent, const QString& name) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  // The limit counts characters, and code page 437 stores one byte for each, so a full box fits a
  // 74-byte field.
  box->setMaxLength(kLineCharacters);
  MarkTextBox(box);
  FitToWidestText(box);
  return box;
}

// A display box for the record's key or a name found for it.
QLineEdit* ReadOnlyBox(QWidget* parent, const QString& name, int characters) {
  QLineEdit* box = NewDisplayBox(parent, name, characters);
  // Lets the box take the focus by Tab or click, so that its text can be selected and copied
  // although it is for display.
  box->setFocusPolicy(Qt::StrongFocus);
  return box;
}

}  // namespace

// --- What the three editors share ---------------------------------------

SmallStepEditor::SmallStepEditor(StepEditorSpec spec, core::GameFileSet& files, core::GameFileId id,
                                 core::Prompter& prompter, QWidget* parent)
    : StepEditor(spec, files, id, prompter, parent), spec_(spec) {
  // The window is as large as its layout needs.
  DeclareWindow(this, WindowFrame::Fixed, 0, 0);
}

// The caller makes gotoBox beforehand and must add the returned row to a layout, which then owns
// it. The buttons get object names, so a constructor can find one afterwards, as BankEditor does
// to disable Goto.
QHBoxLayout* SmallStepEditor::StepRow(QLineEdit* gotoBox, const QString& gotoLabel) {
  auto* row = new QHBoxLayout;
  QPushButton* go = NewButton(this, "cmdGoto", "&Goto");
  connect(go, &QPushButton::clicked, this, [this] { GotoTyped(); });
  row->addWidget(go);
  if (!gotoLabel.isEmpty()) {
    auto* label = new QLabel(gotoLabel, this);
    label->setBuddy(gotoBox);
    row->addWidget(label);
  }
  row->addWidget(gotoBox);
  row->addStretch(1);
  const std::pair<const char*, const char*> steps[] = {
      {"cmdFirst", "&First"}, {"cmdPrevious", "&Previous"}, {"cmdNext", "&Next"}, {"cmdLast", "&Last"}};
  // Paired with `steps` by position: moves[i] runs when the button steps[i] is clicked, so both
  // arrays need the same order and length.
  const std::function<void()> moves[] = {[this] { First(); }, [this] { Previous(); }, [this] { Next(); },
                                         [this] { Last(); }};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    QPushButton* b = NewButton(this, steps[i].first, steps[i].second);
    connect(b, &QPushButton::clicked, this, moves[i]);
    row->addWidget(b);
  }
  return row;
}

QHBoxLayout* SmallStepEditor::RecordRow() {
  auto* row = new QHBoxLayout;
  const std::pair<const char*, const char*> buttons[] = {
      {"cmdInsert", "&Insert"}, {"cmdDelete", "&Delete"}, {"cmdSave", "&Save"}, {"cmdDiscard", "Dis&card"}};
  // Paired with `buttons` by position. Save and Discard go through SaveClicked and DiscardShown,
  // so that an editor can put its own behaviour behind them: BankEditor has its own SaveClicked,
  // ActionEditor its own DiscardShown.
  const std::function<void()> actions[] = {[this] { Insert(); }, [this] { Delete(); }, [this] { SaveClicked(); },
                                           [this] { DiscardShown(); }};
  for (std::size_t i = 0; i < std::size(buttons); ++i) {
    QPushButton* b = NewButton(this, buttons[i].first, buttons[i].second);
    connect(b, &QPushButton::clicked, this, actions[i]);
    row->addWidget(b);
  }
  // Messages are referred to by spells, monsters and items.
  if (core::IsReferredTo(fileId())) row->addWidget(NewUsedByButton());
  row->addStretch(1);
  return row;
}

// Each Insert calls this before it prompts, so the shown record is saved even if the operator then
// cancels. The result is a copy, which later reads into file_.data cannot change; with no record
// shown it is a row of zeros of the same size.
std::vector<std::uint8_t> SmallStepEditor::RowForInsert() {
  if (!loaded()) return std::vector<std::uint8_t>(file_.data.size(), 0);
  Save();
  // The row as it stands after the save: the shown record, unless the save
  // could not write it (then the row as last read).
  return file_.data;
}

// `change` edits the shared record, not the row bytes, so it has to run after ToRecord, which
// would otherwise overwrite its values with those of the copied row. Whatever `change` leaves
// alone is inserted as it stood in `row`.
bool SmallStepEditor::InsertRow(const std::vector<std::uint8_t>& row, const std::function<void()>& change) {
  file_.data = row;
  file_.ToRecord();
  change();
  return InsertRecord();
}

void SmallStepEditor::Delete() {
  DeleteShown(true);
  if (loaded()) return;
  // The file holds no record any more, or none was shown.
  for (QLineEdit* box : findChildren<QLineEdit*>()) {
    // Clears what is left of the last record but keeps the boxes whose names start with txtGoto,
    // since they hold what the operator typed and not record data.
    if (!box->objectName().startsWith("txtGoto")) box->clear();
  }
}

// --- Message Editor ---------------------------------------------------------

MessageEditor::MessageEditor(core::GameFileSet& files, core::Prompter& prompter, QWidget* parent)
    : SmallStepEditor(MessageSpec(), files, core::GameFileId::Message, prompter, parent) {
  setObjectName("frmMessage");
  setWindowTitle("Message Editor");
  core::MessageRecord& m = files.Message;

  goto_ = NumberBox("txtGoto");
  // Goto works at once without typing: it asks for message 1.
  goto_->setText("1");
  number_ = ReadOnlyBox(this, "txtNumber", 11);
  SetWidthInCharacters(number_, 11);
  QLineEdit* lines[] = {LineBox(this, "txtMessageLine1"), LineBox(this, "txtMessageLine2"),
                        LineBox(this, "txtMessageLine3")};

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(StepRow(goto_));
  auto* grid = new QGridLayout;
  FormRows rows(this, grid);
  rows.Add("Number", {number_});
  rows.Add("Line 1", {lines[0]});
  rows.Add("Line 2", {lines[1]});
  rows.Add("Line 3", {lines[2]});
  layout->addLayout(grid);
  layout->addLayout(RecordRow());
  layout->addStretch(1);

  Bind(number_, ShowOnly(Signed(m.Number)));
  Bind(lines[0], Line(m.Line1));
  Bind(lines[1], Line(m.Line2));
  Bind(lines[2], Line(m.Line3));
  // Last, because a record can only be shown in boxes that exist and are bound.
  OpenFirst();
}

// Taken from the display box and not from files_.Message, which is shared and may have been
// refilled by other code using the same file set.
std::vector<std::uint8_t> MessageEditor::ShownKey() const { return NumberKey(number_); }

void MessageEditor::GotoTyped() {
  std::vector<std::uint8_t> key;
  // The number is read before anything is saved: an entry such as 3000000000, above the limit of
  // 2147483647, is reported and the shown record is neither saved nor left.
  if (!Guarded([&] { key = NumberKey(goto_); })) return;
  // "&Goto" saves first whether or not a message is shown; Goto itself
  // saves when one is.
  if (!loaded()) SaveFirst();
  Goto(key);
}

void MessageEditor::Insert() {
  const std::vector<std::uint8_t> row = RowForInsert();
  // Proposes the number after the one shown, 42 when message 41 is shown and 1 when none is.
  // Whether that number is free is not checked here. The sum is made in 64 bits, so 2147483647
  // gives 2147483648 without wrapping; accepting that proposal fails the range check below.
  const std::int64_t shown = loaded() ? core::EnteredValue(number_->text().toStdString()) : 0;
  const auto answer = prompter_.input("New Message Number:", "Insert", std::to_string(shown + 1));
  if (!answer || answer->empty()) return;
  std::int64_t number = 0;
  // A number out of range ends the insert here, before InsertRow touches the shared record.
  if (!Guarded([&] {
        number = core::ReadNumberBox(*answer, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
      })) {
    return;
  }
  InsertRow(row, [&] { files_.Message.Number = static_cast<std::int32_t>(number); });
}

// --- Bankbook Editor --------------------------------------------------------

BankEditor::BankEditor(core::GameFileSet& files, core::Prompter& prompter, QWidget* parent)
    : SmallStepEditor(BankSpec(), files, core::GameFileId::Bank, prompter, parent) {
  setObjectName("frmBank");
  setWindowTitle("Bankbook Editor");
  core::BankRecord& b = files.Bank;

  // Present, never used: bankbooks are not gone to by name.
  QLineEdit* gotoName = TextBox("txtGotoBBSName", 30);
  gotoName->setMaxLength(30);
  FitToWidestText(gotoName);
  gotoName->setEnabled(false);
  QLineEdit* name = ReadOnlyBox(this, "txtBBSName", 30);
  SetWidthInCharacters(name, 31);
  QLineEdit* shopNumber = ReadOnlyBox(this, "txtShopNumber", 11);
  SetWidthInCharacters(shopNumber, 11);
  QLineEdit* shopName = ReadOnlyBox(this, "txtShopName", kNameDisplayCharacters);
  QLineEdit* amount = NumberBox("txtAmount", 10);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(StepRow(gotoName, "BBS Name"));
  // The button is looked up by its object name, so StepRow must have created it by now.
  button("cmdGoto")->setEnabled(false);
  auto* grid = new QGridLayout;
  FormRows rows(this, grid);
  rows.Add("BBS Name", {name});
  rows.Add("Shop #", {shopNumber, shopName});
  rows.Add("Amount", {amount});
  layout->addLayout(grid);
  layout->addLayout(RecordRow());
  // Possible only after RecordRow has made the button. A read by key could fetch another bankbook
  // of the same owner instead of the one shown.
  button("cmdDiscard")->setEnabled(false);
  layout->addStretch(1);

  Bind(name, ShowOnly(Text(b.BBSName)));
  Bind(shopNumber, ShowOnly(core::Unsigned32(b.ShopNumber)));
  // The shop's name is looked up from the book's shop number and is not a field of the bank
  // record. The lambda holds references to files and prompter, so both must outlive this editor.
  Bind(shopName, core::Lookup(b.ShopNumber, [&files, &prompter](std::int64_t n) {
         return core::GetShopName(files, prompter, static_cast<std::int32_t>(n));
       }));
  // Shown without a sign: a stored value with all 32 bits set reads as 4294967295, which has ten
  // digits.
  Bind(amount, core::Unsigned32(b.Amount));
  OpenFirst();
}

// The test keeps a click with no book shown from reaching Save, where there would be no row to
// write.
void BankEditor::SaveClicked() {
  if (loaded()) Save();
}

void BankEditor::Insert() {
  const std::vector<std::uint8_t> row = RowForInsert();
  const auto answer = prompter_.input("Enter *BBS Name*\r\n\r\nNOTE: Enter it EXACTLY, Case Sensitive!",
                                      "Bank Insert", "");
  if (!answer) return;
  // Converted first and cut afterwards, so the cut counts stored bytes. It also bounds the memcpy
  // below to the field; the temporary record only supplies the field's size.
  const std::string name = core::Utf8ToCp437(*answer).substr(0, core::BankRecord{}.BBSName.size());
  // Covers an empty answer as well as one of blanks only, since both contain no other character.
  if (name.find_first_not_of(' ') == std::string::npos) return;
  const auto shop = prompter_.input("Enter Shop (bank) Number", "Bank Insert", "8");
  if (!shop || shop->empty()) return;
  std::int32_t shopNumber = 0;
  if (!Guarded([&] {
        // The entry is converted as an unsigned 32-bit number, then held to the signed 16-bit
        // limits: 32767 passes, while 40000 throws. Guarded shows the failure and the insert ends
        // with no row changed.
        shopNumber = core::UInt32ToStored(static_cast<double>(core::EnteredValue(*shop)), prompter_);
        // The bank is a shop, whose numbers stay within 16 bits.
        if (shopNumber < std::numeric_limits<std::int16_t>::min() ||
            shopNumber > std::numeric_limits<std::int16_t>::max()) {
          throw core::RuntimeFailure(core::failure::kOverflow);
        }
      })) {
    return;
  }
  core::BankRecord& b = files_.Bank;
  InsertRow(row, [&] {
    // The owner's name as the host spells it, padded with NULs.
    b.BBSName.fill('\0');
    // The fill before this copy matters because the row started as the book shown: writing "Al"
    // over "Robert" without it would leave "Albert". A name as long as the field leaves no NUL
    // behind it.
    std::memcpy(b.BBSName.data(), name.data(), name.size());
    b.ShopNumber = shopNumber;
    // Replaces the amount copied from the book shown, so a new book does not start with another
    // book's balance.
    b.Amount = 1;
  });
}

// --- Action Editor ----------------------------------------------------------

ActionEditor::ActionEditor(core::GameFileSet& files, core::Prompter& prompter, QWidget* parent)
    : SmallStepEditor(ActionSpec(), files, core::GameFileId::Action, prompter, parent) {
  setObjectName("frmAction");
  setWindowTitle("Action Editor");
  core::ActionRecord& a = files.Action;

  goto_ = TextBox("txtGoto", 28);
  goto_->setMaxLength(28);
  FitToWidestText(goto_);
  word_ = ReadOnlyBox(this, "txtActionCommand", 29);
  SetWidthInCharacters(word_, 30);

  // One row of the table below: a box's object name, its caption and the record field behind it.
  // The field is a reference into the shared record, and its type admits only texts of
  // kLineCharacters, the length LineBox allows.
  struct Message {
    const char* name;
    const char* caption;
    core::FixedText<kLineCharacters>& field;
  };
  // The order here is the order on screen. The %s in the captions is plain text that shows the
  // operator where a name goes; nothing in this constructor replaces it.
  const Message messages[] = {
      {"txtSingleToUser", "Single to User   (EX: You pee on everyone!)", a.SingleToUser},
      {"txtSingleToRoom", "Single to Room   (EX: %s peed on everyone!)", a.SingleToRoom},
      {"txtUserToUser", "User to User   (EX: You pee on %s!)", a.UserToUser},
      {"txtUserToOtherUser", "User to Other User   (EX: %s peed on you!)", a.UserToOtherUser},
      {"txtUserToRoom", "User to Room   (EX: %s peed on %s!)", a.UserToRoom},
      {"txtMonsterToUser", "Monster to User   (EX: You pee on the %s!)", a.MonsterToUser},
      {"txtMonsterToRoom", "Monster to Room   (EX: %s peed on the %s!)", a.MonsterToRoom},
      {"txtInventoryToUser", "Inventory to User   (EX: You pee on your %s!)", a.InventoryToUser},
      {"txtInventoryToRoom", "Inventory to Room   (EX: %s peed on his %s!)", a.InventoryToRoom},
      {"txtFloorItemToUser", "Floor Item to User   (EX: You pee on the %s!)", a.FloorItemToUser},
      {"txtFloorItemToRoom", "Floor Item to Room   (EX: %s peed on the %s!)", a.FloorItemToRoom},
  };

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(StepRow(goto_));
  // The messages one under the other, each box a whole line wide with its
  // caption beside it: two columns of them would not fit a small screen.
  auto* grid = new QGridLayout;
  FormRows rows(this, grid);
  rows.Add("Action Command", {word_});
  std::vector<QLineEdit*> boxes;
  for (const Message& m : messages) {
    boxes.push_back(LineBox(this, m.name));
    rows.Add(m.caption, {boxes.back()});
  }
  rows.Finish();
  layout->addLayout(grid, 1);
  layout->addLayout(RecordRow());

  // The word is the record's key, so it is only displayed; another word means a new record through
  // Insert.
  Bind(word_, ShowOnly(Text(a.Name)));
  // boxes[i] belongs to messages[i] because the loop above added one box for each entry, in table
  // order.
  for (std::size_t i = 0; i < std::size(messages); ++i) Bind(boxes[i], Line(messages[i].field));
  OpenFirst();
}

std::vector<std::uint8_t> ActionEditor::ShownKey() const { return WordKey(word_); }

// Needs no Guarded around the key, unlike the message editor: a word is not parsed as a number, so
// there is no range to fail.
void ActionEditor::GotoTyped() { Goto(WordKey(goto_)); }

void ActionEditor::DiscardShown() {
  if (!loaded()) return;
  // The key comes from the display box, which edits to the messages do not touch, so the read
  // finds the same action and ShowRow then replaces the edited texts with the stored ones.
  const std::vector<std::uint8_t> key = ShownKey();
  const bt::Status s = file_.CallWithKey(bt::op::kGetEqual, key.data(), key.size());
  if (s != bt::status::kSuccess) {
    prompter_.message(spec_.gotoFailed + core::StatusText(s));
    // The boxes still hold the edited texts but no longer stand for a row that was read, so the
    // editor stops counting them as a shown record.
    Unload();
    return;
  }
  ShowRow();
}

void ActionEditor::Insert() {
  // A new action starts with the messages of the one shown, as only the name is changed before the
  // insert.
  const std::vector<std::uint8_t> row = RowForInsert();
  const auto answer = prompter_.input("New Action Name:", "Insert", "");
  if (!answer || answer->empty()) return;
  core::ActionRecord& a = files_.Action;
  // The word, a NUL and blanks, cut at the field's width.
  if (!InsertRow(row, [&] { core::WriteFixedText(a.Name, core::Utf8ToCp437(*answer)); })) return;
  std::vector<std::uint8_t> key(core::ActionKey::kSize);
  // Built from the stored name and not from the answer: WriteFixedText may have cut a long word,
  // and the uncut word would not lead to the row just inserted.
  core::ActionKey::ForWord(core::TextOf(a.Name)).Write(key.data());
  const bt::Status s = file_.CallWithKey(bt::op::kGetEqual, key.data(), key.size());
  if (s != bt::status::kSuccess) {
    prompter_.message(spec_.gotoFailed + core::StatusText(s));
    // The insert itself has succeeded at this point; only reading the new action back has failed,
    // so it is in the file but not shown.
    return;
  }
  ShowRow();
}

}  // namespace qst::gui
