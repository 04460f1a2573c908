/*
 * Puts a number box, a name box and a value box into one self-contained widget with its own
 * horizontal layout. Changing the number repaints the name through showAbility, while typing in
 * the name box previews a matching table row through complete. The preview reaches the number when
 * Return is released or the name box loses focus, as commitCurrent then takes the table's current
 * row. That row is state of the shared table and not of the widget.
 */
#include "gui/abilities/ability_slot_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>

#include "core/abilities/ability_slot.h"

namespace qst::gui {
namespace {

void Paint(QLineEdit* box, const core::AbilitySlotView& v) {
  box->setText(QString::fromStdString(v.name));
  box->setToolTip(QString::fromStdString(v.tooltip));
  QFont font = box->font();
  font.setBold(true);
  font.setItalic(v.italic);
  box->setFont(font);
  // The style sheet keeps the black background under the ability's colour.
  box->setStyleSheet(QString("background: black; color: rgb(%1,%2,%3);").arg(v.red).arg(v.green).arg(v.blue));
}

}  // namespace

AbilitySlotWidget::AbilitySlotWidget(core::AbilityTable& table, int slot, QWidget* parent)
    : QWidget(parent), table_(table) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  number_ = new QLineEdit(this);
  number_->setObjectName(QString("txtAbilityA%1").arg(slot));
  number_->setMaxLength(3);
  number_->setAlignment(Qt::AlignRight);
  number_->setToolTip("Enter the ID# for the ability.  Type \"+\" or \"-\" here to cycle through the values.");
  // Both fixed widths are measured in zeros of the box's font, two more than the box accepts: five
  // for three characters here and seven for five in the value box. The surplus leaves room for the
  // frame and margins.
  number_->setFixedWidth(number_->fontMetrics().horizontalAdvance("00000"));
  name_ = new QLineEdit("empty", this);
  name_->setObjectName(QString("lblName%1").arg(slot));
  name_->setFrame(false);
  name_->setStyleSheet("background: black; color: white;");
  value_ = new QLineEdit(this);
  value_->setObjectName(QString("txtAbilityB%1").arg(slot));
  value_->setMaxLength(5);
  value_->setToolTip("Enter the value for the ability here.");
  value_->setFixedWidth(value_->fontMetrics().horizontalAdvance("0000000"));
  layout->addWidget(number_);
  // The name box alone has a stretch factor, so it takes the width that the two fixed boxes leave.
  layout->addWidget(name_, 1);
  layout->addWidget(value_);
  // Connected after the boxes are filled in, so "empty" stays in the name box until the number
  // first changes.
  connect(number_, &QLineEdit::textChanged, this, [this] { showAbility(); });
  number_->installEventFilter(this);
  name_->installEventFilter(this);
}

// Repaints the name from the number text and writes the cleaned number back. That write emits
// textChanged and re-enters this method, where updating_ stops it.
void AbilitySlotWidget::showAbility() {
  if (updating_) return;
  updating_ = true;
  const core::AbilitySlotView v = core::ShowAbility(table_, number_->text().toStdString());
  const QString cleaned = QString::fromStdString(v.numberText);
  if (number_->text() != cleaned) number_->setText(cleaned);
  if (v.selectNumber) number_->selectAll();
  Paint(name_, v);
  updating_ = false;
}

// Changes the name box and leaves the number alone, so a row can be previewed without altering the
// slot.
void AbilitySlotWidget::showRow(const core::AbilityRow& row) {
  Paint(name_, core::ViewOf(row));
}

void AbilitySlotWidget::commitCurrent() {
  // With no current row (nothing found) there is no number to take: the
  // slot keeps its own.
  if (const core::AbilityRow* row = table_.current()) number_->setText(QString::number(row->Number));
  // The call is needed although a changed number has already repainted the name: when the number
  // is unchanged, or there is no row, no textChanged comes, and the typed search text would stay
  // in the box.
  showAbility();
}

// Searches with the text before the caret, so a tail selected by the previous completion does not
// count. For "Sh" and a found row "Shield", characters 2 to 5, "ield", end up selected. Without a
// match the typed text and the caret stay as they are.
void AbilitySlotWidget::complete() {
  const QString prefix = name_->text().left(name_->cursorPosition());
  if (const core::AbilityRow* row = table_.Complete(prefix.toStdString())) {
    showRow(*row);
    // The completed part is selected, so further typing replaces it.
    name_->setSelection(static_cast<int>(prefix.size()), static_cast<int>(name_->text().size() - prefix.size()));
  }
}

bool AbilitySlotWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == number_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString t = key->text();
    if (t == "+" || t == "=" || t == "-") {
      // The step replaces the number; the typed sign is then removed again.
      number_->setText(QString::fromStdString(core::StepAbilityNumber(number_->text().toStdString(), t[0].toLatin1())));
      // The press is consumed here, so the sign is not typed into the number box.
      return true;
    }
  }
  if (watched == name_) {
    switch (event->type()) {
      case QEvent::FocusIn: {
        const auto n = number_->text().toLong();
        // An empty number box converts to 0, so the lookup is then for number 0; when no row is
        // found the name box is left unchanged.
        if (const core::AbilityRow* row = table_.Find(static_cast<std::int32_t>(n))) showRow(*row);
        break;
      }
      case QEvent::FocusOut:
        commitCurrent();
        break;
      // Handled on release, since the line edit has put the typed character into the text by then.
      case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
          // These keys must not complete. After Backspace the removed letters would be filled in
          // again, and after a caret move the shorter prefix could bring up a different name.
          case Qt::Key_Backspace: case Qt::Key_Shift: case Qt::Key_Home: case Qt::Key_Left:
          case Qt::Key_Up: case Qt::Key_Right: case Qt::Key_Down:
            break;
          case Qt::Key_Return: case Qt::Key_Enter:
            commitCurrent();
            break;
          // Escape goes back to the row of the number the slot still holds, which the preview had
          // not touched.
          case Qt::Key_Escape: {
            const auto n = number_->text().toLong();
            if (const core::AbilityRow* row = table_.Find(static_cast<std::int32_t>(n))) {
              showRow(*row);
              number_->setText(QString::number(row->Number));
            }
            break;
          }
          default:
            complete();
            break;
        }
        break;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qst::gui
