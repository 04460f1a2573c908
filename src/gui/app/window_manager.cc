/*
 * Opens the child windows of the main area by name, at most one for each name, and keeps their
 * places in the settings. A window kind must be registered with its spec before it can be opened.
 * Opening builds the content, wraps it in a frame, adds it to the area and places it from stored
 * twips; closing can store the place again and removes the window from the open list. The close
 * callback ties the two halves together, so code that closes windows must expect that list to
 * change under it.
 */
#include "gui/app/window_manager.h"

#include <QCloseEvent>
#include <algorithm>

#include "core/data/runtime_error.h"
#include "gui/widgets/twips.h"
#include "gui/widgets/window_look.h"

namespace qst::gui {
namespace {

// A stored placement value: plain decimal text.
bool ParseNumber(const std::string& text, long& value) {
  if (text.empty()) return false;
  std::size_t used = 0;
  try {
    // Text without leading digits and numbers too large for a long both throw, and both count as
    // not a number.
    value = std::stol(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  while (used < text.size() && (text[used] == ' ' || text[used] == '\t')) ++used;
  // Only blanks may follow the digits: "1200 " passes, while "12.5" stops at the point and fails.
  // The value is already set by then, so callers may use it only after true.
  return used == text.size();
}

}  // namespace

ChildWindow::ChildWindow(const QString& name, QWidget* content, std::function<void(ChildWindow*)> onClose)
    : onClose_(std::move(onClose)) {
  setObjectName(name);
  // A closed window is deleted together with its content, which setWidget makes its child.
  setAttribute(Qt::WA_DeleteOnClose);
  setWidget(content);
  setWindowTitle(content->windowTitle());
  setWindowIcon(content->windowIcon());
}

void ChildWindow::closeEvent(QCloseEvent* event) {
  // The base class goes first because the content may refuse to close. The callback then runs only
  // for a window that really closes, while its geometry can still be read.
  QMdiSubWindow::closeEvent(event);
  if (event->isAccepted() && onClose_) onClose_(this);
}

WindowManager::WindowManager(QMdiArea* area, SettingsWriter& settings, core::Prompter& prompter)
    : QObject(area), area_(area), settings_(settings), prompter_(prompter) {}

// Decides the order in which closeOthers closes windows and TourOrder lists them. A name left out
// is not reached by closeOthers, only by closeAll.
const std::vector<QString>& WindowManager::CloseOrder() {
  static const std::vector<QString> order = {
      "frmItem",           "frmClass",          "frmMap",          "frmMessage",         "frmMonster",
      "frmRace",           "frmRoom",           "frmShop",         "frmSpell",           "frmTextblock",
      "frmUser",           "frmAction",         "frmBank",         "frmAbout",           "frmAbilityEdit",
      "frmSettings",       "frmMassRoomEditor", "frmDatabaseExport", "frmDatabaseDeleter", "frmHelpTextblocks",
      "frmHelpMonsters",   "frmHelpGeneral",    "frmHelpRooms",    "frmHelpMessages",
      // Windows of our own, after those of the fixed list.
      "frmWorldCheck",     "frmWorldMap",       "frmChanges",      "frmImport",
      "frmUsedBy"};
  return order;
}

// Registered names in closing order, followed by those the fixed list lacks, so each registered
// window appears once.
std::vector<QString> WindowManager::TourOrder() const {
  std::vector<QString> names;
  for (const QString& name : CloseOrder()) {
    if (has(name)) names.push_back(name);
  }
  for (const auto& [name, spec] : specs_) {
    if (std::find(CloseOrder().begin(), CloseOrder().end(), name) == CloseOrder().end()) names.push_back(name);
  }
  return names;
}

void WindowManager::add(Spec spec) {
  const QString name = spec.name;
  specs_[name] = std::move(spec);
}

QMdiSubWindow* WindowManager::find(const QString& name) const {
  auto it = open_.find(name);
  return it == open_.end() ? nullptr : it->second.data();
}

// Returns false only when a needed value is missing or not a number, after telling the user. All
// values are read before the window is touched, so a failure leaves it where it was.
bool WindowManager::place(const Spec& spec, QMdiSubWindow* window) {
  if (spec.placementKey.isEmpty()) {
    KeepInsideClientArea(window);
    return true;
  }
  const std::string key = spec.placementKey.toStdString();
  long top = 0, left = 0, width = 0, height = 0;
  bool ok = ParseNumber(settings_.Read("Windows", key + "Top"), top) &&
            ParseNumber(settings_.Read("Windows", key + "Left"), left);
  if (ok && spec.storesSize) {
    ok = ParseNumber(settings_.Read("Windows", key + "Width"), width) &&
         ParseNumber(settings_.Read("Windows", key + "Height"), height);
  }
  if (!ok) {
    core::ShowRuntimeError(prompter_, core::failure::kTypeMismatch);
    return false;
  }
  // Size comes before position, and the check against the area last, since it needs both. At 96
  // dots per inch a stored left of 1500 becomes 100 pixels.
  if (spec.storesSize) window->resize(ToPixels(width), ToPixels(height));
  window->move(ToPixels(left), ToPixels(top));
  // A stored place (or size) from a larger screen still shows the window
  // whole.
  KeepInsideClientArea(window);
  return true;
}

void WindowManager::store(const Spec& spec, QMdiSubWindow* window) {
  if (spec.placementKey.isEmpty()) return;
  const std::string key = spec.placementKey.toStdString();
  // The geometry is relative to the area, as the move in place expects.
  const QRect g = window->geometry();
  settings_.Write("Windows", key + "Top", std::to_string(ToTwips(g.y())));
  settings_.Write("Windows", key + "Left", std::to_string(ToTwips(g.x())));
  if (spec.storesSize) {
    settings_.Write("Windows", key + "Width", std::to_string(ToTwips(g.width())));
    settings_.Write("Windows", key + "Height", std::to_string(ToTwips(g.height())));
  }
}

QMdiSubWindow* WindowManager::open(const QString& name) {
  auto it = specs_.find(name);
  if (it == specs_.end()) return nullptr;
  const Spec& spec = it->second;
  if (QMdiSubWindow* existing = find(name)) {
    // Already open: only back to the place stored when it last closed.
    place(spec, existing);
    // The result of place is ignored here: with a bad stored value the window still comes to the
    // front, restored from minimised or maximised.
    existing->showNormal();
    area_->setActiveSubWindow(existing);
    return existing;
  }
  QWidget* content = spec.create();
  if (content == nullptr) return nullptr;
  // The name is captured by copy, as the callback outlives this call. It drops the entry at once,
  // before Qt deletes the window, so opening the same name again builds a new one.
  auto* window = new ChildWindow(name, content, [this, name](ChildWindow* w) {
    auto s = specs_.find(name);
    if (s != specs_.end() && s->second.storesOnClose) store(s->second, w);
    open_.erase(name);
  });
  area_->addSubWindow(window);
  ApplyWindowLook(window);
  if (!place(spec, window)) {
    // Taken out of the area, the window has no owner and must be deleted here. It was never closed
    // or entered in the open list, so no place is stored and no entry is left.
    area_->removeSubWindow(window);
    window->deleteLater();
    return nullptr;
  }
  open_[name] = window;
  window->show();
  area_->setActiveSubWindow(window);
  return window;
}

// Stores the place of an open window at once, whatever its storesOnClose says; does nothing when
// the name is unknown or not open.
void WindowManager::storePlacement(const QString& name) {
  auto it = specs_.find(name);
  QMdiSubWindow* window = find(name);
  if (it != specs_.end() && window != nullptr) store(it->second, window);
}

void WindowManager::closeOthers(const QString& except) {
  // Walks the fixed list rather than the open windows, because each close removes an entry from
  // those.
  for (const QString& name : CloseOrder()) {
    if (name == except) continue;
    if (QMdiSubWindow* w = find(name)) w->close();
  }
}

void WindowManager::closeAll() {
  // No window in the fixed list is called "none", so nothing is spared.
  closeOthers("none");
  std::vector<QPointer<QMdiSubWindow>> rest;
  // A copy is needed because closing erases from the open list during the loop. The guarded
  // pointers turn null if closing one window destroys another.
  for (const auto& [name, window] : open_) rest.push_back(window);
  for (const auto& window : rest) {
    if (window) window->close();
  }
}

}  // namespace qst::gui
