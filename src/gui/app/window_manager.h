// The child windows of the main window: each exists at most once, opens at
// the position (and size) stored for it, stores them when it closes, and
// closes with the others in a fixed order.
#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "gui/widgets/settings_writer.h"

namespace qst::core {
class Prompter;
class SettingsSource;
}  // namespace qst::core

namespace qst::gui {

// A child window: stores its placement when it really closes.
class ChildWindow : public QMdiSubWindow {
  Q_OBJECT
 public:
  ChildWindow(const QString& name, QWidget* content, std::function<void(ChildWindow*)> onClose);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<void(ChildWindow*)> onClose_;
};

class WindowManager : public QObject {
  Q_OBJECT
 public:
  WindowManager(QMdiArea* area, SettingsWriter& settings, core::Prompter& prompter);

  struct Spec {
    QString name;          // e.g. "frmRace"
    QString placementKey;  // e.g. "Race" for "RaceTop"/"RaceLeft"; empty: no stored placement
    bool storesSize = false;
    std::function<QWidget*()> create;  // null: the window cannot open now
    // False for a window that stores its placement itself, and only when
    // it closes in its own way (storePlacement).
    bool storesOnClose = true;
  };
  void add(Spec spec);
  bool has(const QString& name) const { return specs_.count(name) != 0; }

  // Opens the window at its stored place, or moves the open one back there.
  // Returns null when the stored placement is not a number (after saying so).
  QMdiSubWindow* open(const QString& name);
  QMdiSubWindow* find(const QString& name) const;
  // Stores the placement of the open window `name` under its keys.
  void storePlacement(const QString& name);
  // Closes each open window of the fixed list whose name is not `except`
  // ("none" closes them all), in the list's order.
  void closeOthers(const QString& except);
  // Closes every open window: those of the fixed list in its order, then
  // the others.
  void closeAll();

  static const std::vector<QString>& CloseOrder();
  // Every registered window: those of the closing order in that order, then
  // the others by name.
  std::vector<QString> TourOrder() const;

 private:
  bool place(const Spec& spec, QMdiSubWindow* window);
  void store(const Spec& spec, QMdiSubWindow* window);

  QMdiArea* area_;
  SettingsWriter& settings_;
  core::Prompter& prompter_;
  std::map<QString, Spec> specs_;
  std::map<QString, QPointer<QMdiSubWindow>> open_;
};

}  // namespace qst::gui
