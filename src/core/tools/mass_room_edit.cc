/*
 * Writes typed values into consecutive room numbers of one map, or deletes those rooms, as one
 * FileRun over the room file. MassRoomGroups ties check boxes and value boxes to the fields of the
 * shared room record, and a form carries its ticks and texts by the same positions, so the two
 * must keep one order. Both entry points read the range, ask the operator and hand over to
 * RunRange, which works room by room and then commits. Absent rooms after the first, and rooms
 * whose keys clash, are gathered in RoomErrors for the closing message; other failures undo the
 * run.
 */
#include "core/tools/mass_room_edit.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "core/data/runtime_error.h"
#include "core/data/status_text.h"
#include "core/records/room.h"
#include "core/tools/backup.h"

namespace qst::core {
namespace bt = qst::btrieve;

namespace {

constexpr const char* kCrLf = "\r\n";

MassRoomBox Number(std::string label, FieldRef field) {
  return {std::move(label), MassRoomBox::Kind::Number, field, 5, {}, "0"};
}
MassRoomBox Text(std::string label, FieldRef field, std::size_t maxLength, std::string initial) {
  return {std::move(label), MassRoomBox::Kind::Text, field, maxLength, {}, std::move(initial)};
}
// The box keeps a span over `names`, not a copy, so the array must outlive the box.
template <std::size_t N>
MassRoomBox List(std::string label, FieldRef field, const std::array<std::string_view, N>& names) {
  return {std::move(label), MassRoomBox::Kind::List, field, 0, std::span<const std::string_view>(names), "0"};
}

// Strips trailing blanks only: "Cave  " gives "Cave", a text of nothing but blanks gives an empty
// one, and tabs stay.
std::string RightTrimmed(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text.substr(0, n));
}

// Writes the boxes of one checked group into the shared room record, as the
// room editor reads its window: texts right-trimmed, numbers as number boxes
// (a value beyond its field is the overflow failure), lists by position.
void Write(const MassRoomGroup& group, const std::vector<std::string>& values) {
  for (std::size_t i = 0; i < group.boxes.size(); ++i) {
    const MassRoomBox& box = group.boxes[i];
    // A form with fewer texts than the group has boxes falls back to the initial text for the
    // rest, so an empty `values` writes the defaults.
    const std::string& text = i < values.size() ? values[i] : box.initial;
    if (box.kind == MassRoomBox::Kind::Text) {
      const std::string bytes = Utf8ToCp437(RightTrimmed(text));
      WriteFixedText(box.field.textData(), box.field.width(), bytes);
    } else {
      // Lists take this path too, since their text is the position as a decimal number. The limits
      // come from the bound field, and an overflow thrown here unwinds through the caller's
      // FileRun, which undoes the rooms already written.
      box.field.set(ReadNumberBox(text, box.field.low(), box.field.high()));
    }
  }
}

// Both ends belong to the range. The room numbers are held in 64 bits so that a loop up to
// 2147483647 can step past its end without overflowing.
struct Range {
  std::int32_t map = 0;
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// Reads all three boxes against the 32-bit limits, which makes the narrowing of the map here, and
// of the room number in GetRoom, lossless.
Range ReadRange(const MassRoomForm& form) {
  constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
  return {static_cast<std::int32_t>(ReadNumberBox(form.map, low, high)), ReadNumberBox(form.fromRoom, low, high),
          ReadNumberBox(form.toRoom, low, high)};
}

// Reads by the full key of map and room. A success also makes this row the current one, which the
// delete or update that follows in RunRange acts on.
bt::Status GetRoom(GameFile& f, std::int32_t map, std::int64_t room) {
  std::uint8_t key[RoomKey::kSize];
  RoomKey{map, static_cast<std::int32_t>(room)}.Write(key);
  return f.CallWithKey(bt::op::kGetEqual, key, sizeof key);
}

enum class Work { Edit, Delete };

// The rooms that could not be read or written, grouped by what failed.
class RoomErrors {
 public:
  void add(const std::string& what, bt::Status s, std::int64_t room) {
    const std::string kind = what + " Error:" + std::to_string(s);
    auto it = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) { return g.kind == kind; });
    if (it == groups_.end()) it = groups_.insert(groups_.end(), Group{kind, {}});
    // Rooms must arrive in ascending order, as RunRange supplies them: a room extends the last
    // range when it is exactly one higher. Rooms 5, 6, 7 and 30 become 5-7 and 30.
    if (!it->ranges.empty() && it->ranges.back().second + 1 == room) {
      it->ranges.back().second = room;
    } else {
      it->ranges.emplace_back(room, room);
    }
  }
  bool empty() const { return groups_.empty(); }

  // "RM: " + the rooms + "-" + what failed + " | " for each kind of failure,
  // the rooms as ranges ("5-19, 30, 45-99999"): at most kLines lines of
  // kPerLine ranges each, then how many rooms more, so that the text stays
  // short however many rooms failed.
  std::string text() const {
    std::string out;
    for (const Group& g : groups_) {
      out += "RM: ";
      std::size_t shown = 0;
      for (; shown < g.ranges.size() && shown < kLines * kPerLine; ++shown) {
        // The separator precedes a range, so the line breaks fall before the 11th and the 21st; 30
        // ranges are the limit for one kind of failure.
        if (shown > 0) out += shown % kPerLine == 0 ? std::string(",") + kCrLf : std::string(", ");
        const auto [first, last] = g.ranges[shown];
        out += std::to_string(first);
        if (last != first) out += "-" + std::to_string(last);
      }
      std::int64_t more = 0;
      // Counts rooms, not ranges: if 100-104 and 200 are left over, the text says 6 more rooms.
      for (std::size_t i = shown; i < g.ranges.size(); ++i) more += g.ranges[i].second - g.ranges[i].first + 1;
      if (more > 0) out += " (and " + std::to_string(more) + " more rooms)";
      out += "-" + g.kind + " | ";
    }
    return out;
  }

 private:
  static constexpr std::size_t kPerLine = 10;
  static constexpr std::size_t kLines = 3;
  struct Group {
    std::string kind;
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  };
  std::vector<Group> groups_;
};

// One file in the list means that FileRun copies it only when the operator asked for copies, and
// that its commit needs no putting back.
constexpr GameFileId kRoomFile[] = {GameFileId::Room};

// Steps 2 to 6 of both buttons: the first room, the copy, then each room of
// the range in ascending order inside one run, all or nothing.
void RunRange(Work work, GameFileSet& files, ToolHost& host, const MassRoomForm& form, const Range& range,
              ToolOutcome& outcome, FileRun& run) {
  Prompter& prompter = host.prompter;
  Progress& progress = host.progress;
  GameFile& f = files.file(GameFileId::Room);
  // Must come before the first read, because the editors save their records as they close and the
  // run has to see those changes.
  if (host.closeWindows) host.closeWindows();
  // This read is made before the transaction. If the first room is absent the run ends with
  // nothing started, whereas an absent room later in the range is merely listed.
  bt::Status s = GetRoom(f, range.map, range.first);
  if (s != bt::status::kSuccess) {
    prompter.message("Problem Getting First room, BGETEQUAL: " +
                     (s == bt::status::kKeyNotFound ? StatusText(s) : f.FailureText(s)));
    return;
  }
  outcome.started = true;
  // FileRun has told the operator about a failure by the time it returns false, so no further
  // message is due.
  if (!run.begin(kRoomFile)) return;
  const std::string fileName = ShownFileName(f);
  // The reference points into the vector `outcome.changed`; adding another file name while it is
  // in use could leave it dangling.
  long& rows = outcome.rowsOf(fileName);
  progress.setPanel(1, fileName);

  // The boxes are bound to the shared record, not to one room's data, so building them once serves
  // the whole loop.
  auto groups = MassRoomGroups(files.Room);
  RoomErrors errors;
  {
    // The inner block ends before the closing message, so the tool is no longer busy while the
    // operator reads it. Early returns end the busy state as well.
    BusyScope busy(host);
    for (std::int64_t r = range.first; r <= range.last; ++r) {
      progress.setPanel(2, std::to_string(r));
      progress.pump();
      // Cancellation is looked at between rooms, before the read, so it cannot split a room's read
      // from its write.
      if (progress.cancelled()) {
        run.cancel();
        return;
      }
      // The first room is read again here, since it was read outside the transaction and
      // FileRun::begin has moved the position to the first row of the file.
      s = GetRoom(f, range.map, r);
      if (s == bt::status::kKeyNotFound) {
        errors.add("GET", s, r);
        continue;
      }
      if (s != bt::status::kSuccess) {
        // The file itself failed, not one room: going on would only list the
        // same failure for every room left.
        run.fail("Problem Getting room " + std::to_string(r) + ", BGETEQUAL: " + f.FailureText(s));
        return;
      }
      if (work == Work::Delete) {
        s = f.Call(bt::op::kDelete);
        if (s != bt::status::kSuccess) {
          run.fail("Problem Deleting room " + std::to_string(r) + ", BDELETE: " + f.FailureText(s));
          return;
        }
        ++rows;
        continue;
      }
      // The record is loaded afresh for each room, so that the groups left unchecked go back with
      // this room's own values and not with those of the room before.
      f.ToRecord();
      for (std::size_t g = 0; g < groups.size(); ++g) {
        // A form shorter than the group list counts as unchecked beyond its end.
        if (g < form.checked.size() && form.checked[g]) {
          Write(groups[g], g < form.values.size() ? form.values[g] : std::vector<std::string>{});
        }
      }
      f.FromRecord();
      s = f.Call(bt::op::kUpdate);
      if (s == bt::status::kDuplicateKey || s == bt::status::kModifiableKeyValue) {
        // This room's values clash with another row; the others go on.
        errors.add("Update", s, r);
      } else if (s != bt::status::kSuccess) {
        run.fail("Problem Updating room " + std::to_string(r) + ", BUPDATE: " + f.FailureText(s));
        return;
      } else {
        ++rows;
      }
    }
    // A failed commit has already reported itself and set the counts right; returning leaves
    // `completed` false.
    if (!run.commit()) return;
  }
  outcome.completed = true;
  // Has to follow the commit, which is what records the kept copy in the outcome; before it the
  // note would be empty.
  const std::string note = run.backupNote();
  if (errors.empty()) {
    prompter.message("Complete!" + note, Icon::Information);
  } else {
    prompter.message(std::string("Complete but had Errors:") + kCrLf + errors.text() + note, Icon::Information);
  }
}

}  // namespace

// The order of the groups is part of the contract: MassRoomForm stores ticks and texts by
// position, so inserting a group shifts the meaning of the entries after it in a form built
// earlier.
std::vector<MassRoomGroup> MassRoomGroups(RoomRecord& room) {
  std::vector<MassRoomGroup> groups;
  auto one = [&](std::string checkBox, std::string page, MassRoomBox box) {
    groups.push_back({std::move(checkBox), std::move(page), {std::move(box)}});
  };
  one("chkName", "", Text("Name", room.Name, 53, "Name"));
  MassRoomGroup desc{"chkDescription", "General", {}};
  // Checking this group writes all the lines, so a box left empty blanks its line in the rooms of
  // the range.
  for (std::size_t i = 0; i < room.Desc.size(); ++i) {
    desc.boxes.push_back(Text("Description", room.Desc[i], 70, i == 0 ? "Room Description" : ""));
  }
  groups.push_back(std::move(desc));
  one("chkDelay", "General", Number("Delay", room.Delay));
  one("chkMinIndex", "General", Number("Min Index", room.MinIndex));
  one("chkMaxIndex", "General", Number("Max Index", room.MaxIndex));
  one("chkSpell", "General", Number("Spell", room.Spell));
  one("chkMaxRegen", "General", Number("Max Regen", room.MaxRegen));
  one("chkDeathRoom", "General", Number("Death Room", room.DeathRoom));
  one("chkExitRoom", "General", Number("Exit Room", room.ExitRoom));
  one("chkCmdText", "General", Number("Cmd Text", room.CommandText));
  one("chkShop", "General", Number("Shop #", room.ShopNumber));
  one("chkLight", "General", Number("Light", room.Light));
  one("chkAnsiMap", "General", Text("Ansi Map", room.AnsiMap, 12, "WCCMAP01.ANS"));
  one("chkAttributes", "General", Number("Attributes", room.Attributes));
  one("chkMaxArea", "General", Number("Max Area", room.MaxArea));
  one("chkControlRoom", "General", Number("ControlRoom", room.ControlRoom));
  one("chkRoomType", "General", List("Room Type", room.RoomType, kRoomTypeNames));
  one("chkMonsterType", "General", List("Monster Type", room.MonsterType, kRoomMonsterTypeNames));
  // An exit is one group with six boxes by position: 0 the room, 1 the type, 2 to 5 the
  // parameters. Checking it overwrites all six fields together.
  for (std::size_t k = 0; k < kExitCount; ++k) {
    groups.push_back({"chkExits(" + std::to_string(k) + ")",
                      "Exits",
                      {Number("Room #", room.Exit[k]), List("Exit Type", room.ExitType[k], kExitTypeNames),
                       Number("Para1", room.Para1[k]), Number("Para2", room.Para2[k]),
                       Number("Para3", room.Para3[k]), Number("Para4", room.Para4[k])}});
  }
  // IndexOf compares case as well, so this name has to be asked for with its capital C.
  one("ChkPermNPC", "Placed Items/Monster", Number("Permanent NPC", room.PermNPC));
  groups.push_back({"chkMonies",
                    "Placed Items/Monster",
                    {Number("Runic", room.Runic), Number("Platinum", room.Platinum), Number("Gold", room.Gold),
                     Number("Silver", room.Silver), Number("Copper", room.Copper)}});
  MassRoomGroup placed{"chkPlacedItems", "Placed Items/Monster", {}};
  for (auto& item : room.PlacedItem) placed.boxes.push_back(Number("Placed Items", item));
  groups.push_back(std::move(placed));
  MassRoomGroup items{"chkItemsInRoom", "Items In Room", {}};
  // Item and quantity boxes alternate: slot i has its item at position 2*i and its quantity at
  // 2*i+1, so slot 3 uses 6 and 7. The labels repeat, which leaves the position as the way to tell
  // the boxes apart.
  for (std::size_t i = 0; i < room.RoomItem.size(); ++i) {
    items.boxes.push_back(Number("Current Items In Room", room.RoomItem[i]));
    items.boxes.push_back(Number("Qty - 1", room.RoomItemQty[i]));
  }
  groups.push_back(std::move(items));
  MassRoomGroup hidden{"chkHiddenItems", "Items In Room", {}};
  for (std::size_t i = 0; i < room.HiddenItem.size(); ++i) {
    hidden.boxes.push_back(Number("Hidden Items In Room", room.HiddenItem[i]));
    hidden.boxes.push_back(Number("Qty - 1", room.HiddenItemQty[i]));
  }
  groups.push_back(std::move(hidden));
  MassRoomGroup monsters{"chkCurrentRoomMons", "Other", {}};
  for (auto& m : room.CurrentRoomMon) monsters.boxes.push_back(Number("Current Monsters In Room", m));
  groups.push_back(std::move(monsters));
  return groups;
}

// Sizes `checked` and `values` to the groups, one entry for each, which is the shape RunRange
// indexes. The range boxes keep their defaults of "0".
MassRoomForm MassRoomForm::Initial(const std::vector<MassRoomGroup>& groups) {
  MassRoomForm form;
  form.checked.assign(groups.size(), false);
  for (const auto& g : groups) {
    std::vector<std::string> texts;
    for (const auto& b : g.boxes) texts.push_back(b.initial);
    form.values.push_back(std::move(texts));
  }
  return form;
}

// Keeps the present size, so a form that was not sized by Initial stays empty and nothing becomes
// checked.
void MassRoomForm::checkAll(bool on) { checked.assign(checked.size(), on); }

// Compares the whole name exactly. Callers must test for -1 before using the result as an index.
int MassRoomForm::IndexOf(const std::vector<MassRoomGroup>& groups, std::string_view checkBox) {
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].checkBox == checkBox) return static_cast<int>(i);
  }
  return -1;
}

ToolOutcome RunMassRoomEdit(GameFileSet& files, ToolHost& host, const MassRoomForm& form) {
  ToolOutcome outcome;
  try {
    const Range range = ReadRange(form);
    // Equal ends pass: 5 to 5 edits the single room 5. The check comes before the question, so the
    // operator is not asked about a reversed range.
    if (range.last < range.first) {
      host.prompter.message("Illegal Range Entered!", Icon::Exclamation);
      return outcome;
    }
    // Declared inside the try block so that a thrown failure destroys the run, and thereby undoes
    // it, before the handler shows its message. `outcome` is declared outside because the run's
    // destructor still resets its counts.
    FileRun run(files, host, outcome, "mass-room-edit");
    if (!ConfirmRun(host.prompter, "Mass Room Editor",
                    "Write the checked values into every room of Map " + std::to_string(range.map) + ", from room " +
                        std::to_string(range.first) + " to " + std::to_string(range.last) + "?",
                    run.PlanCopy(kRoomFile))) {
      return outcome;
    }
    RunRange(Work::Edit, files, host, form, range, outcome, run);
  } catch (const RuntimeFailure& failure) {
    // The rooms written before are undone (the run was undone as it
    // unwound); the buttons and the main window are enabled again.
    ShowRuntimeError(host.prompter, failure.failureClass());
    outcome.completed = false;
  }
  return outcome;
}

// Shares RunRange with the edit, so absent rooms are listed, a cancel restores the rooms already
// deleted, and the form's ticks and texts play no part.
ToolOutcome RunMassRoomDelete(GameFileSet& files, ToolHost& host, const MassRoomForm& form) {
  ToolOutcome outcome;
  try {
    const Range range = ReadRange(form);
    const Answer a = host.prompter.ask("Are you sure you want to DELETE the rooms in Map " + std::to_string(range.map) +
                                           ", from room " + std::to_string(range.first) + " to " +
                                           std::to_string(range.last) + "?",
                                       "", Buttons::YesNo, Answer::No);
    if (a != Answer::Yes) return outcome;
    if (range.last <= range.first) {
      host.prompter.message("Illegal Range Entered!", Icon::Exclamation);
      return outcome;
    }
    // PlanCopy is not called, as the question names no folder; begin() therefore hands an empty
    // planned path to the copying step.
    FileRun run(files, host, outcome, "mass-room-delete");
    RunRange(Work::Delete, files, host, form, range, outcome, run);
  } catch (const RuntimeFailure& failure) {
    ShowRuntimeError(host.prompter, failure.failureClass());
    outcome.completed = false;
  }
  return outcome;
}

}  // namespace qst::core
