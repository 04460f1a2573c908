// The list editors on a full-size world, beside a bare walk of the same file.
//
// Opening the Item editor (its list filled from a walk of the item file and
// its first item shown) should take at most about twice a bare key-0 walk
// of the item file. Showing one record with all its name displays (every
// item, spell, message and textblock a monster refers to, each one keyed
// read) should take well under 5 ms. A save (the row read again, the edited
// fields compared with the row as shown and written into the row as it
// stands, the record shown again) should stay within 1.2 times the save that
// wrote every control. A key typed into a box that names another record
// (the row on screen judged, the records it names looked up through keyed
// reads) should stay well under a millisecond.
#include <benchmark/benchmark.h>

#include <QLineEdit>

#include "bench_world.h"
#include "core/abilities/ability_table.h"
#include "gui/editors/item_editor.h"
#include "gui/editors/monster_editor.h"
#include "gui/editors/room_editor.h"
#include "gui/editors/shop_editor.h"

namespace core = qst::core;
namespace gui = qst::gui;
namespace bt = qst::btrieve;

namespace {

using qst::bench::TheWorld;

core::AbilityTable& Abilities() {
  static core::AbilityTable table = core::AbilityTable::Defaults();
  return table;
}

// GET FIRST, then GET NEXT to the end of the file, without conversion.
void BM_ItemFileBareWalk(benchmark::State& state) {
  core::GameFile& file = TheWorld().files->file(core::GameFileId::Item);
  std::int64_t rows = 0;
  for (auto _ : state) {
    for (bt::Status s = file.Call(bt::op::kGetFirst); s == 0; s = file.Call(bt::op::kGetNext)) ++rows;
  }
  state.SetItemsProcessed(rows);
}

// The open window fills its list again and shows the first item.
void BM_ItemEditorFill(benchmark::State& state) {
  gui::ItemEditor editor(*TheWorld().files, Abilities(), TheWorld().prompter);
  for (auto _ : state) {
    editor.Fill();
    benchmark::DoNotOptimize(editor.list()->count());
  }
}

// The whole opening: the window with all its controls, the list, the first item.
void BM_ItemEditorOpen(benchmark::State& state) {
  for (auto _ : state) {
    gui::ItemEditor editor(*TheWorld().files, Abilities(), TheWorld().prompter);
    benchmark::DoNotOptimize(editor.list()->count());
  }
}

// A monster that refers to something in every one of its name displays.
void ReferToEverything(core::GameFileSet& files, std::int32_t number) {
  core::GameFile& f = files.file(core::GameFileId::Monster);
  if (f.GetEqual(number) != 0) std::abort();
  f.ToRecord();
  core::MonsterRecord& m = files.Monster;
  m.Weapon = 11;
  m.CreateSpell = 12;
  m.DeathSpell = 13;
  m.MoveMsg = 14;
  m.DeathMsg = 15;
  m.GreetTxt = 7;  // a textblock that stands for the next
  m.TalkTxt = 16;
  m.DescTxt = 17;
  for (std::size_t k = 0; k < 10; ++k) m.DropItem[k] = static_cast<std::int32_t>(100 + k);
  for (std::size_t k = 0; k < 5; ++k) {
    m.SpellNumber[k] = static_cast<std::int16_t>(20 + k);
    m.AttackAccuSpell[k] = static_cast<std::int16_t>(30 + k);
    m.AttackHitSpell[k] = static_cast<std::int16_t>(40 + k);
    m.AttackHitMsg[k] = static_cast<std::int32_t>(50 + k);
    m.AttackDodgeMsg[k] = static_cast<std::int32_t>(60 + k);
    m.AttackMissMsg[k] = static_cast<std::int32_t>(70 + k);
  }
  f.FromRecord();
  if (f.Call(bt::op::kUpdate) != 0) std::abort();
}

void BM_MonsterShowRecordWithEveryName(benchmark::State& state) {
  core::GameFileSet& files = *TheWorld().files;
  ReferToEverything(files, 1);
  gui::MonsterEditor editor(files, Abilities(), TheWorld().prompter);
  for (auto _ : state) editor.ShowRecord();
  state.SetLabel("48 name displays, 10 ability slots");
}

void BM_ShopShowRecord(benchmark::State& state) {
  gui::ShopEditor editor(*TheWorld().files, TheWorld().prompter);
  for (auto _ : state) editor.ShowRecord();
  state.SetLabel("20 item names");
}

// One field changed and saved, over and over, on the full world.
void BM_MonsterSave(benchmark::State& state) {
  gui::MonsterEditor editor(*TheWorld().files, Abilities(), TheWorld().prompter);
  auto* gold = editor.findChild<QLineEdit*>("txtGold");
  int n = 0;
  for (auto _ : state) {
    gold->setText(QString::number(++n % 1000));
    if (editor.SaveRecord(editor.currentIndex()) != gui::ListEditor::SaveResult::Saved) std::abort();
  }
  state.SetLabel("one field changed, the row read again and written");
}

// A key typed into a drop item box of a monster that names something in
// every reference field: each key a number not looked up before.
void BM_MonsterTypedDropItem(benchmark::State& state) {
  core::GameFileSet& files = *TheWorld().files;
  ReferToEverything(files, 1);
  gui::MonsterEditor editor(files, Abilities(), TheWorld().prompter);
  editor.ShowRecord();
  auto* item = editor.findChild<QLineEdit*>("txtItemNumber0");
  int n = 0;
  for (auto _ : state) item->setText(QString::number(++n % 100000));
  state.SetLabel("one number box of 48 references");
}

// A key typed into an exit box of the Room editor.
void BM_RoomTypedExit(benchmark::State& state) {
  gui::RoomEditor editor(*TheWorld().files, TheWorld().prompter, [] {});
  auto* exit = editor.findChild<QLineEdit*>("txtRoomExit3");
  int n = 0;
  for (auto _ : state) exit->setText(QString::number(++n % 100000));
  state.SetLabel("one exit of the room");
}

BENCHMARK(BM_ItemFileBareWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemEditorFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemEditorOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonsterShowRecordWithEveryName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShopShowRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonsterSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonsterTypedDropItem)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoomTypedExit)->Unit(benchmark::kMicrosecond);

}  // namespace
