/*
 * Binds three line edits into one ability slot, in which the number box holds the slot's ability
 * and the name box follows it. A change to the number runs showAbility, which asks the core for a
 * cleaned number and a name view and paints both. Typing in the name box works the other way:
 * complete previews a matching row there, and the number stays as it was until Return or leaving
 * the box commits the table's current row. That current row belongs to the table, so slots built
 * over the same table share it. The flags updating_ and unmatched_ keep these two directions from
 * feeding back or committing a failed search.
 */
#include "gui/abilities/ability_slot.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <algorithm>

#include "core/abilities/ability_slot.h"
#include "gui/widgets/window_look.h"

namespace qst::gui {
namespace {

void Paint(QLineEdit* box, const QString& text, const QString& tooltip, bool italic, const QColor& colour) {
  box->setText(text);
  box->setToolTip(tooltip);
  QFont font = box->font();
  font.setBold(true);
  font.setItalic(italic);
  box->setFont(font);
  // The style sheet keeps the black background under the ability's colour.
  box->setStyleSheet(QString("background: black; color: rgb(%1,%2,%3);")
                         .arg(colour.red())
                         .arg(colour.green())
                         .arg(colour.blue()));
}

void Paint(QLineEdit* box, const core::AbilitySlotView& v) {
  // Channels are clamped because QColor becomes invalid when one lies outside 0 to 255; a stored
  // 300 is painted as 255 and a stored -1 as 0.
  Paint(box, QString::fromStdString(v.name), QString::fromStdString(v.tooltip), v.italic,
        QColor(std::clamp(v.red, 0, 255), std::clamp(v.green, 0, 255), std::clamp(v.blue, 0, 255)));
}

// A key that types text: completion runs on these only, never on moves,
// selections or shortcuts.
bool TypesText(const QKeyEvent* key) {
  // Shift is absent from the mask, so capital letters still count as typing.
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString t = key->text();
  // The emptiness test is needed because all_of is true for an empty range, which would let keys
  // without text, such as the arrows, start a completion.
  return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c.isPrint(); });
}

}  // namespace

// The boxes are children of `parent`, not of the slot, because the slot is a plain QObject and
// cannot hold widgets. Slot and boxes are therefore all deleted with `parent`. Slot 3 names its
// boxes txtAbilityA3, lblName3 and txtAbilityB3.
AbilitySlot::AbilitySlot(core::AbilityTable& table, int slot, QWidget* parent) : QObject(parent), table_(table) {
  number_ = new QLineEdit(parent);
  number_->setObjectName(QString("txtAbilityA%1").arg(slot));
  number_->setMaxLength(3);
  number_->setAlignment(Qt::AlignRight);
  number_->setToolTip("Enter the ID# for the ability.  Type \"+\" or \"-\" here to cycle through the values.");
  SetWidthInCharacters(number_, 4);
  name_ = new QLineEdit("empty", parent);
  name_->setObjectName(QString("lblName%1").arg(slot));
  name_->setFrame(false);
  name_->setStyleSheet("background: black; color: white;");
  // Wide enough for every name in the table, in the bold face it is shown in.
  QFont bold = name_->font();
  // Bold and italic are set before the widths are taken, since the name box itself is handed to
  // WidthForText. Paint switches italic on for some views, so the measuring uses that face too.
  bold.setBold(true);
  bold.setItalic(true);
  name_->setFont(bold);
  int widest = WidthForText(name_, core::kUnknownAbility);
  for (const core::AbilityRow& row : table_.rows()) {
    widest = std::max(widest, WidthForText(name_, QString::fromStdString(row.Name)));
  }
  // The width is worked out once, here; a longer name that enters the table later does not widen
  // the box.
  name_->setMinimumWidth(widest);
  value_ = new QLineEdit(parent);
  value_->setObjectName(QString("txtAbilityB%1").arg(slot));
  value_->setMaxLength(5);
  value_->setToolTip("Enter the value for the ability here.");
  SetWidthInCharacters(value_, 6);
  // This one connection serves typing, stepping and commits alike: whatever changes the number
  // text repaints the name.
  connect(number_, &QLineEdit::textChanged, this, [this] { showAbility(); });
  number_->installEventFilter(this);
  name_->installEventFilter(this);
}

void AbilitySlot::PlaceIn(QGridLayout* grid, int row, int column) {
  grid->addWidget(number_, row, column);
  grid->addWidget(name_, row, column + 1);
  grid->addWidget(value_, row, column + 2);
  // Spare width goes to the name column, so the number and value columns keep their own widths
  // when the page grows.
  grid->setColumnStretch(column + 1, 1);
}

// Shows the ability for the text in the number box. Writing the cleaned text back emits
// textChanged, which calls this method again; updating_ makes that inner call return at once. A
// name derived from the number also ends any failed search, hence the reset of unmatched_.
void AbilitySlot::showAbility() {
  if (updating_) return;
  updating_ = true;
  unmatched_ = false;
  const core::AbilitySlotView v = core::ShowAbility(table_, number_->text().toStdString());
  const QString cleaned = QString::fromStdString(v.numberText);
  if (number_->text() != cleaned) number_->setText(cleaned);
  // Selecting comes after setText, because setting the text of a line edit drops its selection.
  if (v.selectNumber) number_->selectAll();
  Paint(name_, v);
  updating_ = false;
}

// Paints the name box alone. The number is left as it is, so a row shown during completion is a
// preview until commitCurrent takes it.
void AbilitySlot::showRow(const core::AbilityRow& row) { Paint(name_, core::ViewOf(row)); }

// Ends a name search by moving the found row's number into the number box, from where the
// textChanged connection repaints the name.
void AbilitySlot::commitCurrent() {
  // After a completion that found nothing, or with no current row, there is
  // no ability to take: the slot keeps its own number and shows it again.
  const core::AbilityRow* row = unmatched_ ? nullptr : table_.current();
  // QLineEdit emits no textChanged when the new text equals the old, so that case needs the direct
  // call below. With 12 in the number box and a search that ends on row 12 again, setText would do
  // nothing and half-typed text could stay in the name box.
  if (row != nullptr && number_->text() != QString::number(row->Number)) {
    number_->setText(QString::number(row->Number));
  } else {
    showAbility();
  }
}

void AbilitySlot::showUnmatched(const QString& typed) {
  // setText moves the caret to the end, so its place is kept and put back; otherwise a correction
  // in the middle of the text would jump away after each key.
  const int caret = name_->cursorPosition();
  Paint(name_, typed, "No ability name begins with \"" + typed + "\"; leaving keeps the slot's ability.", true,
        QColor(255, 0, 0));
  name_->setCursorPosition(caret);
}

// Looks up the text left of the caret and shows the row found. Text right of the caret is ignored,
// as it may be the tail filled in by the previous completion. With "Fi" typed and a row named
// "Fireball" found, the selection starts at 2 and covers 6 characters, "reball".
void AbilitySlot::complete() {
  const QString prefix = name_->text().left(name_->cursorPosition());
  if (const core::AbilityRow* row = table_.Complete(prefix.toStdString())) {
    unmatched_ = false;
    showRow(*row);
    // The completed part is selected, so further typing replaces it.
    name_->setSelection(static_cast<int>(prefix.size()), static_cast<int>(name_->text().size() - prefix.size()));
  } else {
    unmatched_ = true;
    showUnmatched(name_->text());
  }
}

// Handles the stepping keys of the number box and the search in the name box. Apart from a step,
// events are passed on, so both boxes keep their normal editing behaviour.
bool AbilitySlot::eventFilter(QObject* watched, QEvent* event) {
  if (watched == number_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString t = key->text();
    // "=" is accepted too, as it shares a key with "+" on many keyboards and would otherwise need
    // Shift.
    if (t == "+" || t == "=" || t == "-") {
      // The step replaces the number; the typed sign is then removed again.
      number_->setText(QString::fromStdString(core::StepAbilityNumber(number_->text().toStdString(), t[0].toLatin1())));
      // Returning true ends the key press here, so the line edit does not insert the sign.
      return true;
    }
  }
  if (watched == name_) {
    switch (event->type()) {
      case QEvent::FocusIn: {
        // A new visit to the box starts without the result of an earlier failed search. An empty
        // number box reads as 0 in the lookup that follows.
        unmatched_ = false;
        const auto n = number_->text().toLong();
        if (const core::AbilityRow* row = table_.Find(static_cast<std::int32_t>(n))) showRow(*row);
        break;
      }
      case QEvent::FocusOut:
        commitCurrent();
        break;
      // The search waits for the release because the line edit inserts the character on the press;
      // at the press, the text would still lack it.
      case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
          case Qt::Key_Return: case Qt::Key_Enter:
            commitCurrent();
            break;
          // Escape drops the preview and shows the row of the slot's own number again. Writing the
          // number back also brings it to plain form, so 007 would become 7.
          case Qt::Key_Escape: {
            unmatched_ = false;
            const auto n = number_->text().toLong();
            if (const core::AbilityRow* row = table_.Find(static_cast<std::int32_t>(n))) {
              showRow(*row);
              number_->setText(QString::number(row->Number));
            }
            break;
          }
          case Qt::Key_Backspace:
            break;
          default:
            if (TypesText(key)) complete();
            break;
        }
        break;
      }
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

std::vector<AbilitySlot*> AddAbilitySlots(core::AbilityTable& abilities, int count, QWidget* parent,
                                          QGridLayout* grid, int firstRow, bool headings, int firstSlot) {
  std::vector<AbilitySlot*> slots;
  // Slots start one row lower when headings take the first row. With firstRow 0, headings and
  // three slots, the slots fill rows 1 to 3 and `row` ends at 4.
  int row = firstRow + (headings ? 1 : 0);
  for (int k = firstSlot; k < firstSlot + count; ++k) {
    slots.push_back(new AbilitySlot(abilities, k, parent));
    slots.back()->PlaceIn(grid, row++);
  }
  // The headings are placed against the boxes of the first slot, so they can be made only after
  // the slots, and not at all when there are none.
  if (headings && !slots.empty()) {
    const std::pair<const char*, QLineEdit*> columns[] = {
        {"#", slots.front()->numberBox()}, {"Name", slots.front()->nameBox()}, {"Value", slots.front()->valueBox()}};
    int column = 0;
    for (const auto& [text, box] : columns) {
      auto* heading = new QLabel(text, parent);
      heading->setObjectName(QString("lblHeading%1").arg(firstSlot + column));
      MarkHeading(heading, box);
      grid->addWidget(heading, firstRow, column++, Qt::AlignLeft | Qt::AlignBottom);
    }
  }
  grid->setVerticalSpacing(2);
  // `row` is now the empty row below the last slot. Giving it the stretch lets it take the spare
  // height, so the slots stay packed at the top.
  grid->setRowStretch(row, 1);
  return slots;
}

}  // namespace qst::gui
