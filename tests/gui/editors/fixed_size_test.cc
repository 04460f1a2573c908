// A fixed editor window keeps its size whatever record it shows: its list,
// boxes, drop-down lists and check boxes are sized for the longest texts and
// numbers their fields can hold, so that showing the longest record a game
// file can have (every name filling its field, every number of the most
// digits, every list value outside its entries) moves nothing on any page.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <limits>
#include <map>

#include "btrieve/status.h"
#include "gui/app/demo_session.h"
#include "gui/app/main_window.h"
#include "gui/widgets/window_look.h"
#include "gui/app/window_tour.h"
#include "gui/editors/list_editor.h"
#include "gui/editors/step_editor.h"

namespace qst::gui {
namespace {

namespace bt = qst::btrieve;

void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The row of the longest record: every text of the row filled with the wide
// letter, every number at the end of its range with the most digits (which
// makes it a new record, as no record of a demo world has such keys).
std::vector<std::uint8_t> LongestRow(const core::GameFile& file, std::vector<std::uint8_t> row) {
  const char wide = WideLetter().toLatin1();
  for (const core::FieldEntry& e : file.map.entries()) {
    std::uint8_t* at = row.data() + e.rowOffset;
    if (e.type == core::FieldType::Text) {
      std::memset(at, wide, e.width);
    } else if (e.type == core::FieldType::Byte || e.width == 1) {
      *at = 0xFF;
    } else if (e.width == 2) {
      const std::int16_t v = std::numeric_limits<std::int16_t>::min();
      std::memcpy(at, &v, 2);
    } else {
      const std::int32_t v = std::numeric_limits<std::int32_t>::min();
      std::memcpy(at, &v, 4);
    }
  }
  return row;
}

std::string Text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// Where each control of the window lies, and how large it is.
std::map<QString, std::string> Placement(QMdiSubWindow* window) {
  std::map<QString, std::string> placed;
  placed["(window)"] = Text(QRect(QPoint(), window->size()));
  for (QWidget* w : window->widget()->findChildren<QWidget*>()) {
    const bool measured = qobject_cast<QGroupBox*>(w) != nullptr || qobject_cast<QListWidget*>(w) != nullptr ||
                          qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QCheckBox*>(w) != nullptr ||
                          qobject_cast<QLineEdit*>(w) != nullptr;
    if (!measured || !w->isVisibleTo(window) || w->objectName().isEmpty()) continue;
    const QString name = w->objectName() + " " + w->metaObject()->className();
    placed[name] = Text(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
  }
  return placed;
}

// Shows the record whose row is `row`: a list editor lists it (its entry is
// the longest) and selects it; a stepping editor steps to it.
bool ShowLongest(RecordForm* form, const std::vector<std::uint8_t>& row) {
  core::GameFile& file = form->file();
  const std::size_t length = file.map.rowLength();
  auto shown = [&] { return std::memcmp(file.data.data(), row.data(), length) == 0; };
  if (auto* list = qobject_cast<ListEditor*>(form)) {
    list->Fill();
    int longest = 0;
    for (int i = 1; i < list->list()->count(); ++i) {
      if (list->list()->item(i)->text().size() > list->list()->item(longest)->text().size()) longest = i;
    }
    list->list()->setCurrentRow(longest);
    return list->recordShown() && shown();
  }
  auto* step = qobject_cast<StepEditor*>(form);
  if (step == nullptr) return false;
  int records = 0;
  for (bt::Status s = file.Call(bt::op::kGetFirst); s == bt::status::kSuccess; s = file.Call(bt::op::kGetNext)) {
    ++records;
  }
  step->First();
  for (int i = 0; i < records && !shown(); ++i) step->Next();
  return step->loaded() && shown();
}

TEST(FixedWindow, KeepsItsSizeWhenItShowsTheLongestRecord) {
  DemoSession session;
  ASSERT_TRUE(session.ok()) << session.error();
  session.prompter().setFallback(core::Answer::No);
  WindowManager& windows = session.window().windows();
  for (const char* name : {"frmRace", "frmClass", "frmMonster", "frmItem", "frmSpell", "frmShop", "frmUser",
                           "frmRoom", "frmTextblock", "frmMessage", "frmBank", "frmAction"}) {
    SCOPED_TRACE(name);
    QMdiSubWindow* window = windows.open(name);
    ASSERT_NE(window, nullptr);
    Settle();
    auto* form = qobject_cast<RecordForm*>(window->widget());
    ASSERT_NE(form, nullptr);
    // Every page of the window, as the record first shown leaves it.
    std::map<QString, std::map<QString, std::string>> before;
    TourPages(name, window, [&](const QString& page, QWidget*) { before[page] = Placement(window); });

    core::GameFile& file = form->file();
    ASSERT_EQ(file.Call(bt::op::kGetFirst), bt::status::kSuccess);
    const std::vector<std::uint8_t> row = LongestRow(file, file.data);
    file.data = row;
    ASSERT_EQ(file.Call(bt::op::kInsert), bt::status::kSuccess);
    ASSERT_TRUE(ShowLongest(form, row));
    Settle();

    TourPages(name, window, [&](const QString& page, QWidget*) {
      SCOPED_TRACE(page.toStdString());
      const auto after = Placement(window);
      ASSERT_EQ(before.count(page), 1U);
      EXPECT_EQ(after.at("(window)"), before[page].at("(window)"));
      for (const auto& [control, place] : before[page]) {
        const auto it = after.find(control);
        if (it == after.end()) continue;
        EXPECT_EQ(it->second, place) << control.toStdString();
      }
      // And each list and check box shows the longer entry or caption whole.
      for (QWidget* w : window->widget()->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window)) continue;
        if (qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QCheckBox*>(w) != nullptr) {
          EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
        }
      }
    });
    window->close();
    Settle();
  }
}

}  // namespace
}  // namespace qst::gui
