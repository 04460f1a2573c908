#include "gui/widgets/status_panels.h"

#include <QHBoxLayout>

namespace qst::gui {

StatusPanels::StatusPanels(QWidget* parent, const QString& widest) : QWidget(parent) {
  setObjectName("StatusBar1");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < 2; ++i) {
    auto* label = new QLabel(this);
    label->setObjectName(QString("lblPanel%1").arg(i + 1));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (!widest.isEmpty()) label->setMinimumWidth(label->fontMetrics().horizontalAdvance(widest) + 8);
    // An empty panel is as high as one with text, so that a fixed window
    // laid out before the first text arrives still has room for it.
    label->setText("Xg");
    label->setMinimumHeight(label->sizeHint().height());
    label->clear();
    row->addWidget(label, 1);
    panels_[static_cast<std::size_t>(i)] = label;
  }
}

QProgressBar* NewRunProgressBar(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName("ProgressBar1");
  bar->setRange(0, 100);
  QSizePolicy keep = bar->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  bar->setSizePolicy(keep);
  bar->hide();
  return bar;
}

}  // namespace qst::gui
