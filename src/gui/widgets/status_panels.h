// What the long-running windows show below their work: a progress bar that
// appears only while a run goes, and two sunken status panels (the file being
// worked on and the row reached).
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <array>
#include <string>

namespace qst::gui {

class StatusPanels : public QWidget {
 public:
  // `widest` is the longest text a panel must show whole ("" for any).
  explicit StatusPanels(QWidget* parent, const QString& widest = {});

  QLabel* panel(int n) const { return panels_[n == 1 ? 0 : 1]; }
  void setPanel(int n, const std::string& text) { panel(n)->setText(QString::fromStdString(text)); }

 private:
  std::array<QLabel*, 2> panels_{};
};

// A bar from 0 to 100, named "ProgressBar1", hidden until a run shows it; its
// room stays when hidden, so that a window of fixed size keeps its layout.
QProgressBar* NewRunProgressBar(QWidget* parent);

}  // namespace qst::gui
