#include "gui/widgets/read_only.h"

#include <QLineEdit>
#include <QPalette>
#include <QWidget>

namespace qst::gui {

void MakeReadOnly(QLineEdit* box) {
  box->setReadOnly(true);
  // The style is told through the box's read-only state (a native style
  // draws its own read-only edit box from it); the base is what every style
  // fills the box with.
  QPalette palette = box->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setBrush(group, QPalette::Base, palette.brush(group, QPalette::Window));
  }
  box->setPalette(palette);
}

bool DrawnReadOnly(const QLineEdit* box) {
  const QWidget* around = box->parentWidget() != nullptr ? box->parentWidget() : box;
  return box->palette().color(QPalette::Active, QPalette::Base) ==
         around->palette().color(QPalette::Active, QPalette::Window);
}

}  // namespace qst::gui
