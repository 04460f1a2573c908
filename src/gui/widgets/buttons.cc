/*
 * Makes push buttons and labels as children of the given parent, which owns and deletes them.
 */
#include "gui/widgets/buttons.h"

namespace qst::gui {

QPushButton* NewButton(QWidget* parent, const QString& name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

QPushButton* NewButton(QWidget* parent, const QString& name, const QString& caption,
                       const std::function<void()>& clicked) {
  QPushButton* button = NewButton(parent, name, caption);
  // The lambda holds its own copy of the function, since the caller's reference may be gone by the
  // time of a click.
  QObject::connect(button, &QPushButton::clicked, button, [clicked] { clicked(); });
  return button;
}

QLabel* BuddyLabel(QWidget* parent, const QString& text, QWidget* to) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(to);
  return label;
}

}  // namespace qst::gui
