// "Used by": the places in the world that refer to the record an editor
// shows, each opened in its own editor by a double click, Enter or "Open
// &record". A tabbed editor has the view as its last tab; the others open
// it in a small window of its own ("&Used by..."), which follows the editor
// that opened it last and closes with it.
#pragma once

#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/refs/reference_index.h"

namespace qst::gui {

class RecordForm;
class WorldReferences;

// The name the main window knows the small window by.
inline constexpr const char* kUsedByWindow = "frmUsedBy";

class UsedByView : public QWidget {
  Q_OBJECT
 public:
  explicit UsedByView(QWidget* parent = nullptr);

  // Shows the places that refer to the record `editor` shows, and follows
  // it from record to record.
  void Follow(RecordForm* editor);
  RecordForm* followed() const { return editor_; }

  QLabel* summary() const { return summary_; }
  QTreeWidget* list() const { return list_; }
  QPushButton* openButton() const { return open_; }
  // The places listed, in the list's order.
  const std::vector<core::Reference>& places() const { return places_; }

  // Opens the record of the selected place in its editor.
  void OpenSelected();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Looks again once the events pending are done: the record shown or the
  // places may change in the middle of a step (and a game file may be held
  // by a write), while a look reads only between the operator's actions.
  void Schedule();
  // Fills the view, while it is on the screen, when what it shows changed.
  void Refresh();
  void Show(const QString& summary, std::vector<core::Reference> places);

  QLabel* summary_;
  QTreeWidget* list_;
  QPushButton* open_;
  QPointer<RecordForm> editor_;
  QMetaObject::Connection following_;
  QPointer<WorldReferences> references_;
  std::vector<core::Reference> places_;
  // What the view shows: for which record, from which state of the places.
  bool filled_ = false;
  bool pending_ = false;
  std::optional<core::RecordRef> record_;
  std::uint64_t version_ = 0;
};

// The small window: the view, for an editor without tabs.
class UsedByWindow : public QWidget {
  Q_OBJECT
 public:
  explicit UsedByWindow(QWidget* parent = nullptr);
  UsedByView* view() const { return view_; }
  // Follows `editor` (its record, and its closing) in place of the editor
  // followed before.
  void Follow(RecordForm* editor);

 private:
  UsedByView* view_;
  QMetaObject::Connection closing_;
};

}  // namespace qst::gui
