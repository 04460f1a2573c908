/*
 * Shows the ability table in two tabs: one lists ten rows at a time with the description of a
 * clicked one, the other edits the table's current row. The list looks rows up by number, while
 * the edit boxes follow the table's own cursor, so scrolling and editing don't move each other.
 * Typed changes reach the table only when a navigation button is pressed: it writes the boxes to
 * the current row, moves the cursor, then refills the boxes. That order matters, because the write
 * goes to whichever row is current at that moment. Range checks and the scroll bar's length rely
 * on rows being numbered from 0 in table order.
 */
#include "gui/abilities/ability_editor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/data/conversions.h"
#include "core/data/prompter.h"
#include "gui/widgets/read_only.h"
#include "gui/widgets/settings_writer.h"
#include "gui/widgets/window_look.h"

namespace qst::gui {
namespace {

// Turns the text of a colour box into a channel for painting: a leading number of 12.9 gives 12
// and 300 gives 255. Clamping comes before the cast because converting a double that doesn't fit
// an int is undefined.
int Channel(const QString& text) {
  return static_cast<int>(std::clamp(std::trunc(core::LeadingNumber(text.toStdString())), 0.0, 255.0));
}

// A label that reports clicks.
class ClickableLabel : public QLabel {
 public:
  // The callback is called without a check, so it must not be empty. It runs on the press of any
  // mouse button, not on release.
  ClickableLabel(std::function<void()> onClick, QWidget* parent) : QLabel(parent), onClick_(std::move(onClick)) {}

 protected:
  void mousePressEvent(QMouseEvent*) override { onClick_(); }

 private:
  std::function<void()> onClick_;
};

}  // namespace

// Builds both tabs before connecting the tab and scroll signals, then fills them from the table.
// Widgets are given Qt parents, which delete them.
AbilityEditor::AbilityEditor(core::AbilityTable& table, std::function<void()> store, SettingsWriter& settings,
                             core::Prompter& prompter, QWidget* parent)
    : QWidget(parent), table_(table), store_(std::move(store)), settings_(settings), prompter_(prompter) {
  setWindowTitle("Ability Editor");
  DeclareWindow(this, WindowFrame::Fixed, 8220, 3690);
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("SSTab1");
  layout->addWidget(tabs_);

  // View: ten abilities at a time and the description of a clicked one.
  auto* view = new QWidget(tabs_);
  auto* viewLayout = new QHBoxLayout(view);
  auto* listFrame = new QGroupBox("Ability", view);
  auto* listLayout = new QVBoxLayout(listFrame);
  listLayout->setSpacing(0);
  for (int i = 0; i < 10; ++i) {
    auto* label = new ClickableLabel([this, i] { ClickLabel(i); }, listFrame);
    label->setObjectName(QString("lblAbilityList%1").arg(i));
    // A label doesn't paint its background by default; without this the black and blue set in
    // FillList would not show.
    label->setAutoFillBackground(true);
    list_[static_cast<std::size_t>(i)] = label;
    listLayout->addWidget(label);
  }
  scroll_ = new QScrollBar(Qt::Vertical, view);
  scroll_->setObjectName("scrListAbility");
  scroll_->setPageStep(10);
  auto* descFrame = new QGroupBox("Description", view);
  auto* descLayout = new QVBoxLayout(descFrame);
  listDescription_ = new QPlainTextEdit(descFrame);
  listDescription_->setObjectName("txtDescription");
  listDescription_->setStyleSheet("background: black; color: white;");
  descLayout->addWidget(listDescription_);
  viewLayout->addWidget(listFrame, 2);
  viewLayout->addWidget(scroll_);
  viewLayout->addWidget(descFrame, 3);
  tabs_->addTab(view, "View");

  // Edit: one row, with navigation, add and remove.
  auto* edit = new QWidget(tabs_);
  auto* grid = new QGridLayout(edit);
  auto* info = new QGroupBox("Information", edit);
  auto* infoLayout = new QGridLayout(info);
  number_ = new QLineEdit(info);
  number_->setObjectName("txtNumber");
  MakeReadOnly(number_);
  name_ = new QLineEdit(info);
  name_->setObjectName("txtName");
  name_->setMaxLength(25);
  FitToWidestText(name_);
  infoLayout->addWidget(new QLabel("Number:", info), 0, 0);
  infoLayout->addWidget(number_, 0, 1);
  infoLayout->addWidget(new QLabel("Name:", info), 1, 0);
  infoLayout->addWidget(name_, 1, 1);
  auto* colour = new QGroupBox("Color", edit);
  auto* colourLayout = new QGridLayout(colour);
  const char* captions[] = {"Red:", "Green:", "Blue:"};
  for (int i = 0; i < 3; ++i) {
    auto* box = new QLineEdit(colour);
    box->setObjectName(QString("txtRed%1").arg(i));
    box->setMaxLength(3);
    SetWidthInCharacters(box, 4);
    colour_[static_cast<std::size_t>(i)] = box;
    colourLayout->addWidget(new QLabel(captions[i], colour), i, 0);
    colourLayout->addWidget(box, i, 1, Qt::AlignLeft);
    // Also fires when ShowCurrent sets the boxes, so the name is repainted as each channel
    // changes.
    connect(box, &QLineEdit::textChanged, this, [this] { PaintName(); });
  }
  auto* desc = new QGroupBox("Description", edit);
  auto* editDescLayout = new QVBoxLayout(desc);
  description_ = new QPlainTextEdit(desc);
  description_->setObjectName("txtDes");
  editDescLayout->addWidget(description_);
  connect(description_, &QPlainTextEdit::textChanged, this, [this] {
    // At most 255 characters.
    const QString t = description_->toPlainText();
    // Setting the text raises textChanged again; the second pass finds 255 characters and stops
    // there.
    if (t.size() > 255) description_->setPlainText(t.left(255));
  });
  auto* nav = new QHBoxLayout();
  auto button = [&](const char* text, const char* objectName, void (AbilityEditor::*slot)()) {
    auto* b = new QPushButton(text, edit);
    b->setObjectName(objectName);
    connect(b, &QPushButton::clicked, this, slot);
    nav->addWidget(b);
    return b;
  };
  button("<<", "cmdFirst", &AbilityEditor::First);
  button("<", "cmdPrev", &AbilityEditor::Previous);
  auto* select = new QLineEdit("SELECT", edit);
  select->setObjectName("Text1");
  MakeReadOnly(select);
  select->setAlignment(Qt::AlignCenter);
  QFont bold = select->font();
  bold.setBold(true);
  select->setFont(bold);
  select->setMinimumWidth(WidthForText(select, select->text()));
  nav->addWidget(select);
  button(">", "cmdNext", &AbilityEditor::Next);
  button(">>", "cmdLast", &AbilityEditor::Last);
  button("Add New", "cmdNew", &AbilityEditor::AddNew);
  button("Remove Last", "cmdRemove", &AbilityEditor::RemoveLast);
  grid->addWidget(info, 0, 0);
  grid->addWidget(colour, 0, 1);
  grid->addWidget(desc, 1, 0, 1, 2);
  grid->addLayout(nav, 2, 0, 1, 2);
  tabs_->addTab(edit, "Edit");

  // Connected only after both tabs are added: adding the first tab to an empty tab widget already
  // changes the current index, and ShowCurrent would then run before the edit boxes exist.
  connect(tabs_, &QTabWidget::currentChanged, this, [this] {
    table_.MoveFirst();
    ShowCurrent();
  });
  connect(scroll_, &QScrollBar::valueChanged, this, [this](int v) { FillList(v); });

  // The maximum is the first row of the last full page: 25 rows give 0 to 15, and the last page
  // shows 15 to 24. Ten rows or fewer leave nothing to scroll.
  scroll_->setRange(0, std::max(0, static_cast<int>(table_.size()) - 10));
  // The bar already stands at 0, so no valueChanged arrives to fill the list the first time.
  FillList(0);
  table_.MoveFirst();
  ShowCurrent();
}

std::string AbilityEditor::NoteText() {
  return "NOTE: Changes you make in the ability editor don't actually effect the game.\r\n"
         "This is only used resolve ability numbers to names when making edits.\r\n\r\n"
         "Show this message again?";
}

// Any stored value other than "0" shows the note; only the answer No writes "0" and silences it.
void AbilityEditor::ShowNote(SettingsWriter& settings, core::Prompter& prompter) {
  if (settings.Read("Settings", "ShowAbilityEditWarning") == "0") return;
  const core::Answer a = prompter.ask(NoteText(), "", core::Buttons::YesNo, core::Answer::Yes, core::Icon::Information);
  if (a == core::Answer::No) settings.Write("Settings", "ShowAbilityEditWarning", "0");
}

const core::AbilityRow* AbilityEditor::RowNumbered(long number) {
  // Rows are numbered 0, 1, 2... in table order; a table that is not stops
  // the list where its rows end.
  return number >= INT32_MIN && number <= INT32_MAX ? table_.Find(static_cast<std::int32_t>(number)) : nullptr;
}

void AbilityEditor::FillList(int from, int highlighted) {
  for (int i = 0; i < 10; ++i) {
    QLabel* label = list_[static_cast<std::size_t>(i)];
    const core::AbilityRow* row = RowNumbered(from + i);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, i == highlighted ? Qt::blue : Qt::black);
    if (row != nullptr) {
      label->setText(QString("%1 - %2").arg(row->Number).arg(QString::fromStdString(row->Name)));
      // Row colours are clamped here because WriteCurrent stores them as typed, and a
      // three-character box can hold 999. The highlighted line uses white to stay readable on
      // blue.
      pal.setColor(QPalette::WindowText, i == highlighted ? QColor(Qt::white)
                                                          : QColor(std::clamp(row->Red, 0, 255),
                                                                   std::clamp(row->Green, 0, 255),
                                                                   std::clamp(row->Blue, 0, 255)));
    } else {
      label->clear();
    }
    label->setPalette(pal);
  }
}

// Refilling the whole page also clears the highlight of the line clicked before.
void AbilityEditor::ClickLabel(int i) {
  FillList(scroll_->value(), i);
  const core::AbilityRow* row = RowNumbered(scroll_->value() + i);
  listDescription_->setPlainText(row != nullptr ? QString::fromStdString(row->Description) : QString());
}

void AbilityEditor::ShowCurrent() {
  const core::AbilityRow* row = table_.current();
  number_->setText(row != nullptr ? QString::number(row->Number) : QString());
  name_->setText(row != nullptr ? QString::fromStdString(row->Name) : QString());
  description_->setPlainText(row != nullptr ? QString::fromStdString(row->Description) : QString());
  colour_[0]->setText(row != nullptr ? QString::number(row->Red) : QString());
  colour_[1]->setText(row != nullptr ? QString::number(row->Green) : QString());
  colour_[2]->setText(row != nullptr ? QString::number(row->Blue) : QString());
  // Needed even though the boxes repaint on change: setting a box to the text it already has
  // raises no signal, as when there is no row and the boxes start empty.
  PaintName();
}

// Must run before the table's cursor moves. With no current row it does nothing; otherwise it
// stores on every call, whether or not a box changed.
void AbilityEditor::WriteCurrent() {
  core::AbilityRow* row = table_.current();
  if (row == nullptr) return;
  row->Number = static_cast<std::int32_t>(core::LeadingNumber(number_->text().toStdString()));
  row->Name = name_->text().toStdString();
  row->Description = description_->toPlainText().toStdString();
  row->Red = static_cast<std::int32_t>(core::LeadingNumber(colour_[0]->text().toStdString()));
  row->Green = static_cast<std::int32_t>(core::LeadingNumber(colour_[1]->text().toStdString()));
  row->Blue = static_cast<std::int32_t>(core::LeadingNumber(colour_[2]->text().toStdString()));
  if (store_) store_();
}

void AbilityEditor::PaintName() {
  name_->setStyleSheet(QString("background: black; color: rgb(%1,%2,%3);")
                           .arg(Channel(colour_[0]->text()))
                           .arg(Channel(colour_[1]->text()))
                           .arg(Channel(colour_[2]->text())));
}

void AbilityEditor::First() {
  WriteCurrent();
  table_.MoveFirst();
  ShowCurrent();
}

void AbilityEditor::Previous() {
  WriteCurrent();
  const core::AbilityRow* row = table_.current();
  // Number 0 marks the first row, so the cursor stays there instead of stepping before it.
  if (row != nullptr && row->Number == 0) {
    table_.MoveFirst();
  } else {
    table_.MovePrevious();
  }
  ShowCurrent();
}

void AbilityEditor::Next() {
  WriteCurrent();
  const core::AbilityRow* row = table_.current();
  // With 12 rows the last number is 11.
  if (row != nullptr && row->Number == static_cast<std::int32_t>(table_.size()) - 1) {
    table_.MoveLast();
  } else {
    table_.MoveNext();
    // Catches a last row whose number doesn't match its position: stepping past the end leaves no
    // current row, so the cursor goes back to the last one.
    if (table_.current() == nullptr) table_.MoveLast();
  }
  ShowCurrent();
}

void AbilityEditor::Last() {
  WriteCurrent();
  table_.MoveLast();
  ShowCurrent();
}

void AbilityEditor::AddNew() {
  core::AbilityRow row;
  // The count before appending is the next free number: 12 rows numbered 0 to 11 give 12.
  row.Number = static_cast<std::int32_t>(table_.size());
  row.Name = "New Ability";
  row.Description = "New ability description here";
  table_.Append(std::move(row));
  if (store_) store_();
  table_.MoveLast();
  scroll_->setRange(0, std::max(0, static_cast<int>(table_.size()) - 10));
  ShowCurrent();
}

void AbilityEditor::RemoveLast() {
  // No is the default: Enter deletes nothing.
  if (prompter_.ask("Are you sure you want to delete the last record?", "CONFIRM", core::Buttons::YesNo,
                    core::Answer::No, core::Icon::None) != core::Answer::Yes) {
    return;
  }
  table_.RemoveLast();
  if (store_) store_();
  // If the bar stood beyond the new maximum, Qt moves it back and its signal refills the list:
  // going from 25 rows to 24 takes it from 15 to 14.
  scroll_->setRange(0, std::max(0, static_cast<int>(table_.size()) - 10));
  ShowCurrent();
}

}  // namespace qst::gui
