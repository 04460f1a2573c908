/*
 * Draws a room in the centre of a grid with the rooms its exits lead to around it, and lets the
 * user walk through those exits. Move buttons and direction keys end in Walk, typed numbers in
 * GotoTyped; both have map_ do the work, then call Redraw, which copies the map's view into the
 * MapGrid boxes. The options that steer a walk live in options_, with the check boxes and the
 * settings file following it. The window is tied to a RoomEditor: it tells the editor that a map
 * is open when built, and closeEvent hands control back.
 */
#include "gui/map/room_map_window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPainter>
#include <QVBoxLayout>
#include <limits>

#include "btrieve/change_journal.h"
#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "core/data/game_files.h"
#include "core/data/lookups.h"
#include "core/data/prompter.h"
#include "core/data/runtime_error.h"
#include "gui/widgets/buttons.h"
#include "gui/widgets/twips.h"
#include "gui/widgets/window_look.h"
#include "gui/widgets/settings_writer.h"
#include "gui/widgets/world_references.h"
#include "gui/editors/room_editor.h"

namespace qst::gui {

using core::ExitDirection;

namespace {

const QColor kGrey(0x80, 0x80, 0x80);
const QColor kGreen(0x00, 0xC0, 0x00);

// Indexed by the value of core::MapOption, as is kOptionNames below. A new option needs its
// caption and its name at the same place in both arrays.
constexpr std::array<const char*, core::kMapOptionCount> kOptionCaptions = {
    "Dont Ask Anything", "Auto Use Same Map", "Auto Use Next Room", "Auto Create", "Auto New", "Auto Existing"};
constexpr std::array<const char*, core::kMapOptionCount> kOptionNames = {
    "chkDontAsk", "chkAutoUseSameMap", "chkAutoUseRoom", "chkAutoCreate", "chkAutoCreateNew", "chkAutoSelectExisting"};

constexpr const char* kKeypadOn = "Keypad Movement Enabled";
constexpr const char* kKeypadOff = "Enable Keypad Movement";

// The settings file as core reads it.
class SettingsSourceOf : public core::SettingsSource {
 public:
  explicit SettingsSourceOf(SettingsWriter& settings) : settings_(settings) {}
  std::string ReadSetting(const std::string& section, const std::string& key) override {
    return settings_.Read(section, key);
  }

 private:
  SettingsWriter& settings_;
};

// A stored name as the map shows it: up to its first NUL, as Unicode.
QString Shown(const std::string& stored) {
  return QString::fromStdString(core::Cp437ToUtf8(core::TextOf(stored.data(), stored.size())));
}

// Reads the box as a 32-bit number. Text that cannot be taken as one ends in a
// core::RuntimeFailure, which GotoTyped catches.
std::int32_t Int32Of(const QLineEdit* box) {
  return static_cast<std::int32_t>(core::ReadNumberBox(box->text().toStdString(),
                                                       std::numeric_limits<std::int32_t>::min(),
                                                       std::numeric_limits<std::int32_t>::max()));
}

// A box shows a text longer than it takes by typing whole.
void ShowWhole(QLineEdit* box, const QString& text, int typed) {
  // QLineEdit cuts a set text to its maximum length, so the limit is raised first. With typed = 5,
  // the text "2147483648" raises it to 10, and a later "102" brings it back to 5.
  box->setMaxLength(std::max(typed, static_cast<int>(text.size())));
  box->setText(text);
}

}  // namespace

// The "Mini Map" frame's contents: eleven boxes on a grid, grey connectors
// between the centre and its compass neighbours, "U" and "D" beside the up
// and down boxes.
class MapGrid : public QWidget {
 public:
  explicit MapGrid(QWidget* parent) : QWidget(parent) {
    setObjectName("MiniMapGrid");
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    // The boxes are 2000 twips square, or as large as their texts need: a
    // bottom line "Exit Type: Remote Action", and in the centre a top line,
    // a name of up to three lines and the exits of up to four.
    pad_ = fm.averageCharWidth();
    // The largest of four needs wins: the nominal size, the two widest single lines, and the
    // height of nine text lines, the last three with padding on both sides. Boxes are square, so
    // one number serves for width and height.
    side_ = std::max({ToPixels(2000), fm.horizontalAdvance("Exit Type: Remote Action") + 2 * pad_,
                      fm.horizontalAdvance("Map: 99999 Room: 99999") + 2 * pad_, 9 * fm.lineSpacing() + 2 * pad_});
    gap_ = std::max(ToPixels(160), 8);
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
      Box& b = boxes_[i];
      b.frame = new QFrame(this);
      b.frame->setObjectName(i < core::kExitCount ? QString("picRoom%1").arg(i) : QString("picCentre"));
      b.frame->setAutoFillBackground(true);
      b.frame->setFixedSize(side_, side_);
      // Goes over the addresses of the members, so that each new label can be stored in its place
      // and the top line told from the others: it alone does not wrap.
      for (QLabel** label : {&b.top, &b.name, &b.bottom}) {
        *label = new QLabel(b.frame);
        (*label)->setFont(bold);
        (*label)->setWordWrap(label != &b.top);
        (*label)->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
      }
      b.top->setObjectName(b.frame->objectName() + "Top");
      b.name->setObjectName(b.frame->objectName() + "Name");
      b.bottom->setObjectName(b.frame->objectName() + (i < core::kExitCount ? "Bottom" : "Exits"));
      const QPoint cell = Cell(i);
      b.frame->move(Origin(cell));
    }
    QFont large = bold;
    large.setPointSizeF(bold.pointSizeF() * 2.5);
    const int letterWidth = QFontMetrics(large).horizontalAdvance("W") + pad_;
    for (const auto& [text, row] : {std::pair<const char*, int>{"U", 1}, {"D", 2}}) {
      auto* letter = new QLabel(text, this);
      letter->setFont(large);
      letter->setObjectName(QString("lbl") + text);
      letter->setAlignment(Qt::AlignCenter);
      letter->setFixedSize(letterWidth, side_);
      // Column 4 holds no boxes; its origin less the gap is the right edge of column 3, where the
      // up and down boxes stand. With a pad of 8, a side of 200 and a gap of 10 that is 848 - 10 =
      // 838, and the letter starts half a pad further on, at 842.
      letter->move(Origin({4, row}).x() - gap_ + pad_ / 2, Origin({4, row}).y());
    }
    // The same sum gives the height: row 3 is one past the last, so its origin less the gap is the
    // foot of the lowest boxes. The grid has a fixed size because the boxes are placed by hand,
    // without a layout.
    setFixedSize(Origin({4, 3}).x() - gap_ + letterWidth + pad_, Origin({4, 3}).y() - gap_ + pad_);
  }

  // Slot k's box, or the centre for k = kExitCount.
  struct Box {
    // The three labels are children of the frame, so their positions in Fill count from the
    // frame's own corner.
    QFrame* frame = nullptr;
    QLabel* top = nullptr;
    QLabel* name = nullptr;
    QLabel* bottom = nullptr;  // the exits line in the centre
  };
  Box& box(std::size_t k) { return boxes_[k]; }

  // Sets colours, texts and label positions of one box in one go. The positions depend on the
  // texts, so a box has to be filled again whenever one of its texts changes.
  void Fill(Box& b, const QColor& background, const QString& top, const QString& name, const QColor& nameColour,
            const QString& bottom, const QColor& bottomColour, bool bottomAtFoot) {
    QPalette p = b.frame->palette();
    p.setColor(QPalette::Window, background);
    b.frame->setPalette(p);
    const std::pair<QLabel*, QColor> labels[] = {{b.top, Qt::white}, {b.name, nameColour}, {b.bottom, bottomColour}};
    for (const auto& [label, colour] : labels) {
      QPalette lp = label->palette();
      lp.setColor(QPalette::WindowText, colour);
      label->setPalette(lp);
    }
    // The texts go in before the geometry is worked out, since heightForWidth measures the text
    // the label holds at that moment.
    b.top->setText(top);
    b.name->setText(name);
    b.bottom->setText(bottom);
    // The labels one below the other, each as high as its text needs; a
    // neighbour's bottom line stands at the foot of its box.
    const int width = side_ - 2 * pad_;
    const QFontMetrics fm = b.top->fontMetrics();
    // Takes the largest of three measures of a line, so that the unwrapped top label is not cut
    // off where a font's figures differ.
    const int line = std::max({fm.lineSpacing(), fm.height(), fm.size(Qt::TextShowMnemonic, "Mg").height()});
    b.top->setGeometry(pad_, pad_, width, line);
    // An empty name takes no height, which lets the line below it move up.
    const int nameHeight = name.isEmpty() ? 0 : b.name->heightForWidth(width);
    b.name->setGeometry(pad_, pad_ + line, width, nameHeight);
    const int bottomHeight = bottom.isEmpty() ? line : b.bottom->heightForWidth(width);
    const int bottomTop = bottomAtFoot ? side_ - pad_ - bottomHeight : pad_ + line + nameHeight + pad_ / 2;
    b.bottom->setGeometry(pad_, bottomTop, width, bottomHeight);
  }

 protected:
  // Paints only the connectors, on the grid's own surface; the boxes are child widgets and draw
  // themselves above it.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(kGrey, 3));
    // Each line runs from an edge or corner of the centre box across one gap, so the connectors
    // follow from this rectangle and gap_ alone. The up and down boxes get none.
    const QRect c = boxes_[core::kExitCount].frame->geometry();
    auto mid = [](int a, int b) { return (a + b) / 2; };
    // N and S vertical, E and W horizontal, the corners diagonal.
    painter.drawLine(mid(c.left(), c.right()), c.top() - gap_, mid(c.left(), c.right()), c.top());
    painter.drawLine(mid(c.left(), c.right()), c.bottom(), mid(c.left(), c.right()), c.bottom() + gap_);
    painter.drawLine(c.left() - gap_, mid(c.top(), c.bottom()), c.left(), mid(c.top(), c.bottom()));
    painter.drawLine(c.right(), mid(c.top(), c.bottom()), c.right() + gap_, mid(c.top(), c.bottom()));
    painter.drawLine(c.topLeft() - QPoint(gap_, gap_), c.topLeft());
    painter.drawLine(c.topRight() + QPoint(0, 0), c.topRight() + QPoint(gap_, -gap_));
    painter.drawLine(c.bottomLeft(), c.bottomLeft() + QPoint(-gap_, gap_));
    painter.drawLine(c.bottomRight(), c.bottomRight() + QPoint(gap_, gap_));
  }

 private:
  // Column and row of slot k's box (the centre for k = kExitCount).
  static QPoint Cell(std::size_t k) {
    // The order must match the slots of core::MapView: Redraw puts slot k into box k, and Walk
    // picks a slot by the value of its ExitDirection. Swapping two rows here would show rooms on
    // the wrong side of the centre.
    static const QPoint cells[core::kExitCount + 1] = {
        {1, 0},  // N
        {1, 2},  // S
        {2, 1},  // E
        {0, 1},  // W
        {2, 0},  // NE
        {0, 0},  // NW
        {2, 2},  // SE
        {0, 2},  // SW
        {3, 1},  // U
        {3, 2},  // D
        {1, 1},  // centre
    };
    return cells[k];
  }
  // Top left corner of a cell, in pixels: with a pad of 8, a side of 200 and a gap of 10, cell {2,
  // 1} starts at 428, 218.
  QPoint Origin(QPoint cell) const { return {pad_ + cell.x() * (side_ + gap_), pad_ + cell.y() * (side_ + gap_)}; }

  std::array<Box, core::kExitCount + 1> boxes_{};
  int side_ = 0;
  int gap_ = 0;
  int pad_ = 0;
};

RoomMapWindow::RoomMapWindow(RoomEditor& editor, core::GameFileSet& files, SettingsWriter& settings,
                             core::Prompter& prompter, std::function<void()> storePlacement, QWidget* parent)
    : QWidget(parent),
      editor_(&editor),
      settings_(settings),
      prompter_(prompter),
      storePlacement_(std::move(storePlacement)),
      map_(files, prompter, [this] {
        // Handed to the map as its way to have the editor show its room information again; it does
        // nothing once editor_ is null.
        if (editor_) editor_->DispRoomInfo();
      }) {
  setObjectName("frmMap");
  setWindowTitle("Mini Map");
  DeclareWindow(this, WindowFrame::FixedNoClose, 0, 0);
  BuildWindow();

  // The map stands on the room the editor shows; the proposal for the next
  // new room is the one after it, until the settings hold one.
  core::RoomKey shown;
  try {
    // The editor may have no room it can name, which it reports by throwing. The map then starts
    // from a value-initialised key instead of failing to open.
    shown = editor.ShownRoom();
  } catch (const core::RuntimeFailure&) {
    shown = {};
  }
  SettingsSourceOf source(settings_);
  // The sum is made in 64 bits, because the highest 32-bit room number plus one would overflow:
  // 2147483647 gives the text "2147483648".
  options_ = core::LoadMapOptions(source, std::to_string(std::int64_t{shown.RoomNumber} + 1));
  ShowOptions();
  ShowWhole(nextNewRoom_, QString::fromStdString(options_.nextNewRoom), 5);
  map_.DrawAt(shown);
  Redraw();
  // Paired with SetMapOpen(false) in closeEvent; the editor counts as having an open map between
  // the two.
  editor.SetMapOpen(true);
  // When the editor closes, the map goes with it. Closing the MDI frame rather than only this
  // widget takes the frame away too.
  connect(&editor, &RoomEditor::closing, this, [this] {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
      frame->close();
    } else {
      close();
    }
  });
  // Has to come after BuildWindow, as findChildren sees only the widgets that exist now: a control
  // added later would need its own Watch call, or its keys would bypass the map. The window is not
  // among its own children, so it is watched separately.
  for (QObject* child : findChildren<QObject*>()) Watch(child);
  Watch(this);
}

RoomMapWindow::~RoomMapWindow() = default;

void RoomMapWindow::Watch(QObject* object) { object->installEventFilter(this); }

void RoomMapWindow::BuildWindow() {
  // The map on the left; the goto, the options and the moves in a column
  // beside it, so that the window fits a small screen.
  auto* layout = new QHBoxLayout(this);
  auto* side = new QVBoxLayout;

  auto button = [this](const QString& caption, const QString& name, const std::function<void()>& clicked) {
    return NewButton(this, name, caption, clicked);
  };
  auto buddy = [this](const QString& text, QWidget* to) { return BuddyLabel(this, text, to); };
  auto numberBox = [this](const QString& name) {
    auto* box = new QLineEdit(this);
    box->setObjectName(name);
    box->setMaxLength(5);
    SetWidthInCharacters(box, 6);
    return box;
  };

  gotoMap_ = numberBox("txtGotoMap");
  gotoRoom_ = numberBox("txtGotoRoom");
  for (QLineEdit* box : {gotoMap_, gotoRoom_}) box->setText("1");
  auto* top = new QHBoxLayout;
  top->addWidget(button("&Goto", "cmdGoto", [this] { GotoTyped(); }));
  top->addWidget(buddy("Map #", gotoMap_));
  top->addWidget(gotoMap_);
  top->addWidget(buddy("Room #", gotoRoom_));
  top->addWidget(gotoRoom_);
  top->addStretch(1);
  top->addWidget(button("&Close", "cmdClose", [this] { CloseByButton(); }));
  side->addLayout(top);

  auto* optionsGrid = new QGridLayout;
  for (std::size_t i = 0; i < core::kMapOptionCount; ++i) {
    auto* box = new QCheckBox(kOptionCaptions[i], this);
    box->setObjectName(kOptionNames[i]);
    const core::MapOption option = static_cast<core::MapOption>(i);
    // The signal is clicked, which only the user's action sends, so the setChecked calls in
    // ShowOptions do not come back here. All boxes are shown anew, since whether a box is enabled
    // depends on the whole option set.
    connect(box, &QCheckBox::clicked, this, [this, option](bool checked) {
      core::SetMapOption(options_, option, checked);
      ShowOptions();
      StoreOptions();
    });
    // Fills the grid column by column, three boxes to each: option 4 lands in row 1, column 1.
    optionsGrid->addWidget(box, static_cast<int>(i % 3), static_cast<int>(i / 3));
    optionBoxes_[i] = box;
  }
  nextNewRoom_ = numberBox("txtIncrement");
  // Sent for typing only, not for setText, so a number shown by the program is not stored a second
  // time. Each edit is stored at once, even when the number is only half typed.
  connect(nextNewRoom_, &QLineEdit::textEdited, this, [this](const QString& text) {
    options_.nextNewRoom = text.toStdString();
    StoreNextNewRoom();
  });
  auto* nextNew = new QHBoxLayout;
  nextNew->addWidget(buddy("Next New RM #:", nextNewRoom_));
  nextNew->addWidget(nextNewRoom_);
  nextNew->addStretch(1);
  optionsGrid->addLayout(nextNew, 3, 0, 1, 2);
  optionsGrid->setColumnStretch(2, 1);
  side->addLayout(optionsGrid);
  side->addStretch(1);

  auto* frame = new QGroupBox("Mini Map", this);
  auto* frameLayout = new QVBoxLayout(frame);
  grid_ = new MapGrid(frame);
  frameLayout->addWidget(grid_, 0, Qt::AlignCenter);
  layout->addWidget(frame);
  layout->addLayout(side);

  // The button only switches keypad movement on; it goes off when a number box gets the focus.
  keypad_ = button(kKeypadOn, "cmdKeypad", [this] { SetKeypad(true); });
  // As wide as the longer of its two captions.
  const QFontMetrics fm(keypad_->font());
  // The size hint less the present caption is the room the button needs around its text. With
  // captions of 140 and 150 and a hint of 160, the width is 150 + 160 - 140 = 170, so the button
  // keeps its size when the caption changes.
  keypad_->setMinimumWidth(std::max(fm.horizontalAdvance(kKeypadOn), fm.horizontalAdvance(kKeypadOff)) +
                           keypad_->sizeHint().width() - fm.horizontalAdvance(kKeypadOn));
  side->addWidget(keypad_, 0, Qt::AlignLeft);
  auto* move = new QGroupBox("Move", this);
  auto* moves = new QGridLayout(move);
  struct Step {
    const char* caption;
    ExitDirection d;
    int row, column;
  };
  // Row and column lay the buttons out like a compass, with its middle cell left empty and U and D
  // in a column of their own.
  const Step steps[] = {{"NW", ExitDirection::NW, 0, 0}, {"N", ExitDirection::N, 0, 1},  {"NE", ExitDirection::NE, 0, 2},
                        {"W", ExitDirection::W, 1, 0},   {"E", ExitDirection::E, 1, 2},  {"U", ExitDirection::U, 1, 3},
                        {"SW", ExitDirection::SW, 2, 0}, {"S", ExitDirection::S, 2, 1},  {"SE", ExitDirection::SE, 2, 2},
                        {"D", ExitDirection::D, 2, 3}};
  for (const Step& s : steps) {
    // Copied so that the lambda can hold it by value; s refers to a local array that is gone when
    // the button is clicked.
    const ExitDirection d = s.d;
    moves->addWidget(button(s.caption, QString("cmdMove") + s.caption, [this, d] { Walk(d); }), s.row, s.column);
  }
  side->addWidget(move);
}

void RoomMapWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The focus starts on this button and not in a number box, where getting it would turn keypad
  // movement off.
  keypad_->setFocus();
  SetKeypad(true);
}

void RoomMapWindow::ShowOptions() {
  for (std::size_t i = 0; i < core::kMapOptionCount; ++i) {
    const core::MapOption option = static_cast<core::MapOption>(i);
    QCheckBox* box = optionBoxes_[i];
    // The state comes from options_ here and not from the user, so the box sends no signals while
    // it is set.
    const QSignalBlocker blocker(box);
    box->setChecked(options_[option]);
    box->setEnabled(core::MapOptionEnabled(options_, option));
  }
}

// Writes the whole option set, not only the box just clicked, so the settings always match
// options_ as it stands.
void RoomMapWindow::StoreOptions() {
  for (core::MapOption o : core::kMapOptionOrder) {
    settings_.Write(core::kMapOptionSection, core::MapOptionKey(o), options_[o] ? "1" : "0");
  }
}

void RoomMapWindow::StoreNextNewRoom() {
  settings_.Write(core::kMapOptionSection, core::kNextNewRoomKey, options_.nextNewRoom);
}

// The flag is what eventFilter reads before it takes a direction key; the caption only tells the
// user which state holds.
void RoomMapWindow::SetKeypad(bool on) {
  keypadOn_ = on;
  keypad_->setText(on ? kKeypadOn : kKeypadOff);
}

void RoomMapWindow::Redraw() {
  const core::MapView& v = map_.view();
  for (std::size_t k = 0; k < core::kExitCount; ++k) {
    const core::MapNeighbour& n = v.slots[k];
    MapGrid::Box& box = grid_->box(k);
    // A room number of 0 means there is no exit in this direction, and the box is drawn blank and
    // white.
    if (n.exitRoom == 0) {
      grid_->Fill(box, Qt::white, {}, {}, Qt::cyan, {}, Qt::white, true);
      continue;
    }
    // An exit whose room is missing still shows its target and exit type, with the name in red
    // instead of cyan.
    grid_->Fill(box, Qt::black, QString::fromStdString(core::MapBoxTitle(n.target)), Shown(n.name),
                n.missing() ? QColor(Qt::red) : QColor(Qt::cyan),
                QString::fromStdString(core::MapExitTypeLine(n.exitType)), Qt::white, true);
  }
  // The centre's last line lists its exits and follows directly below the name, since it may need
  // several lines.
  grid_->Fill(grid_->box(core::kExitCount), Qt::black, QString::fromStdString(core::MapBoxTitle(v.centre)),
              Shown(v.name), Qt::cyan, QString::fromStdString(core::MapExitsLine(v)), kGreen, false);
  grid_->update();
}

void RoomMapWindow::Walk(ExitDirection d) {
  // Kept to notice after the walk whether it has changed the number proposed for the next new
  // room.
  const std::string next = options_.nextNewRoom;
  // A step through an exit to a room that is there only moves; any other
  // may create or link rooms, whose exits the references then read again.
  const core::MapNeighbour& n = map_.view().slots[static_cast<std::size_t>(d)];
  // Worked out before the walk, because n refers into the map's view, which the walk may change.
  const bool onlyMoves = n.exitRoom != 0 && !n.missing();
  {
    // A walk that creates or links rooms writes them (and may save the
    // room the editor shows first).
    const btrieve::ChangeSourceScope source(windowTitle().toStdString(), "Walk");
    // The block ends the change source right after the walk, so writes made later are not put down
    // to it.
    map_.Walk(d, options_);
  }
  if (!onlyMoves && editor_) {
    if (WorldReferences* world = editor_->references()) world->FileWritten(core::GameFileId::Room);
  }
  // If the proposal went from "101" to "102", say, the box and the settings follow. An unchanged
  // number is not written again, and the box keeps its cursor.
  if (options_.nextNewRoom != next) {
    ShowWhole(nextNewRoom_, QString::fromStdString(options_.nextNewRoom), 5);
    StoreNextNewRoom();
  }
  Redraw();
}

void RoomMapWindow::GotoTyped() {
  core::RoomKey key;
  try {
    // Both numbers are read before the map is touched, so when either fails the error is shown and
    // the map stays where it was.
    key = {Int32Of(gotoMap_), Int32Of(gotoRoom_)};
  } catch (const core::RuntimeFailure& f) {
    core::ShowRuntimeError(prompter_, f.failureClass());
    return;
  }
  map_.Goto(key.MapNumber, key.RoomNumber);
  Redraw();
}

// Used by the Close button and by Escape. Closing along with the editor does not come through here
// and so stores no placement.
void RoomMapWindow::CloseByButton() {
  StoreOptions();
  StoreNextNewRoom();
  // Called while the window is still open, as its position is to be kept; the callback may be
  // empty.
  if (storePlacement_) storePlacement_();
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    frame->close();
  } else {
    close();
  }
}

void RoomMapWindow::closeEvent(QCloseEvent* event) {
  if (!closed_ && editor_) {
    // Set before the editor is called, so that a second close event, even one arriving during
    // GoBack, does not hand control back twice.
    closed_ = true;
    // The editor shows its room again as the file holds it, and takes input.
    editor_->GoBack();
    editor_->SetMapOpen(false);
  }
  event->accept();
}

// Gives the direction a key stands for, or nothing. With Num Lock off the keypad sends navigation
// keys, with it on digits; both lead to the same direction, so keypad 8 and Up both mean N.
std::optional<ExitDirection> RoomMapWindow::DirectionOfKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  // These keys count with or without the keypad modifier, so the separate arrow keys walk as well.
  switch (key) {
    case Qt::Key_Up: return ExitDirection::N;
    case Qt::Key_Down: return ExitDirection::S;
    case Qt::Key_Left: return ExitDirection::W;
    case Qt::Key_Right: return ExitDirection::E;
    case Qt::Key_Home: return ExitDirection::NW;
    case Qt::Key_End: return ExitDirection::SW;
    case Qt::Key_PageUp: return ExitDirection::NE;
    case Qt::Key_PageDown: return ExitDirection::SE;
    case Qt::Key_Insert: return ExitDirection::U;
    case Qt::Key_Delete: return ExitDirection::D;
    default: break;
  }
  // Digits count only from the keypad; those in the top row stay free for other use.
  if (!keypad) return std::nullopt;
  switch (key) {
    case Qt::Key_8: return ExitDirection::N;
    case Qt::Key_2: return ExitDirection::S;
    case Qt::Key_4: return ExitDirection::W;
    case Qt::Key_6: return ExitDirection::E;
    case Qt::Key_7: return ExitDirection::NW;
    case Qt::Key_1: return ExitDirection::SW;
    case Qt::Key_9: return ExitDirection::NE;
    case Qt::Key_3: return ExitDirection::SE;
    case Qt::Key_0: return ExitDirection::U;
    // The keypad's decimal key gives a point or a comma, depending on the keyboard layout.
    case Qt::Key_Period:
    case Qt::Key_Comma: return ExitDirection::D;
    default: return std::nullopt;
  }
}

bool RoomMapWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      // Typing a number turns keypad movement off until the box is left.
      if (watched == gotoMap_ || watched == gotoRoom_ || watched == nextNewRoom_) {
        // Going from one number box to another sends FocusOut first and FocusIn after it, so
        // movement is on for a moment and then off again.
        SetKeypad(event->type() == QEvent::FocusOut);
      }
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape) {
        // The window closes on the press; the release is swallowed too, so it does not reach a
        // control.
        if (event->type() == QEvent::KeyPress) CloseByButton();
        return true;
      }
      // While movement is off, direction keys go on to the focused control, so that the cursor can
      // be moved inside a number box.
      if (!keypadOn_) break;
      const auto d = DirectionOfKey(key->key(), key->modifiers());
      if (!d) break;
      // The window takes the key before its controls; the step is made when
      // the key is let go.
      if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat()) Walk(*d);
      // Presses and repeats are swallowed as well, or the arrows would move the focus between
      // buttons. A key held down makes one step, at its last release. Stopping the key here also
      // keeps it from passing on to the parent widgets, which are watched too and would make the
      // step again.
      return true;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qst::gui
