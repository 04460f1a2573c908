/*
 * Shows one map of the room file as a zoomable picture that can be searched, walked and opened
 * room by room. ReadMaps fills world_ and the map list, LayOut turns one map's rooms into layout_,
 * and MapItem paints straight from the window's state. The view knows nothing of rooms: it hands
 * clicks, zoom factors and keys to callbacks set in BuildWindow. selected_ and found_ go by room
 * index in layout_, so whoever calls LayOut must follow it with Mark and SelectRoom before the old
 * indexes are used again. Selecting refreshes the room text, the open button and the picture
 * together.
 */
#include "gui/map/world_map_window.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/data/game_files.h"
#include "core/data/name_lists.h"
#include "core/data/prompter.h"
#include "core/map/room_map.h"
#include "core/map/world_map_drawing.h"
#include "gui/widgets/buttons.h"
#include "gui/widgets/window_look.h"
#include "paint/map_painter.h"

namespace qst::gui {

namespace bt = qst::btrieve;

namespace {

constexpr double kStartScale = 1.25;  // names show from here on
constexpr double kSmallestScale = 0.02;
constexpr double kLargestScale = 6;
// Zooming out uses the inverse, 1 / 1.25 = 0.8, so one step in and one step out cancel unless
// SetScale clamps either of them.
constexpr double kZoomStep = 1.25;

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Plain text, case folded, for the search.
QString Folded(const QString& text) { return text.toCaseFolded().simplified(); }

}  // namespace

// The whole map as one item: it paints what is exposed of the map, through
// the drawing routine of core, at the detail the view's scale allows.
class MapItem : public QGraphicsItem {
 public:
  explicit MapItem(const WorldMapWindow& window) : window_(window) {
    // Without this flag Qt passes the whole bounding rectangle as exposedRect, and paint would
    // draw the full map for each small repaint.
    setFlag(ItemUsesExtendedStyleOption);
    // The item takes no mouse buttons, so a press falls through to the view and can start its hand
    // drag.
    setAcceptedMouseButtons(Qt::NoButton);
  }
  // The map with a cell of room around it for the stubs at its edges.
  QRectF boundingRect() const override {
    // Computed from the window's current layout on each call, so the answer changes the moment
    // layout_ is replaced; see Changed.
    const core::Rect r = core::MapBounds(window_.layout());
    return QRectF(r.x, r.y, r.w, r.h).adjusted(-core::kCellSize, -core::kCellSize, core::kCellSize, core::kCellSize);
  }
  // Must be called before layout_ is replaced: Qt has to learn of the change while boundingRect
  // still gives the old area, or its index of the scene goes stale.
  void Changed() { prepareGeometryChange(); }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override {
    // The scale comes from the painter, not from the window, so line smoothing, detail and
    // pixelsPerUnit follow the transform really being painted with.
    const double scale = QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
    painter->setRenderHint(QPainter::Antialiasing, scale > 0.15);
    paint::PainterCanvas canvas(painter);
    core::DrawOptions options;
    const QRectF exposed = option->exposedRect;
    options.visible = {exposed.x(), exposed.y(), exposed.width(), exposed.height()};
    options.detail = core::DetailForScale(scale);
    options.selected = window_.selected();
    // Passed as a pointer to the window's own marks, one per laid out room; Mark sizes them again
    // after each new layout.
    options.found = &window_.found();
    options.pixelsPerUnit = scale;
    core::DrawWorldMap(window_.layout(), canvas, options);
  }

 private:
  const WorldMapWindow& window_;
};

// The view: drags pan, the wheel zooms around the pointer, a click selects
// the room under it and a double click opens it.
class WorldMapView : public QGraphicsView {
 public:
  WorldMapView(QGraphicsScene* scene, QWidget* parent) : QGraphicsView(scene, parent) {
    setObjectName("viewMap");
    setDragMode(ScrollHandDrag);
    setTransformationAnchor(AnchorViewCenter);
    setViewportUpdateMode(MinimalViewportUpdate);
    // Painter state is not restored after an item is painted. The scene holds just the one
    // MapItem, so no later item would inherit the changed state; adding a second item means
    // looking at this flag again.
    setOptimizationFlags(DontSavePainterState);
    setBackgroundBrush(paint::ColourOf(core::Ink::Background));
    setFocusPolicy(Qt::StrongFocus);
  }

  // Positions reach the callbacks in scene coordinates, the units of the layout, so the window
  // needs no knowledge of scrolling or zoom. Each callback may be empty and is tested before use.
  std::function<void(QPointF)> clicked;
  std::function<void(QPointF)> doubleClicked;
  std::function<void(double)> zoomed;
  // A key the window takes (the walk, Enter, Home); false: the view's own.
  std::function<bool(int key)> keyed;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // A click on the map gives it the keys, to walk on from the room clicked.
    setFocus(Qt::MouseFocusReason);
    // Kept in viewport pixels, not scene units: the scene moves under the pointer during a drag,
    // so only the viewport distance tells a click from a drag.
    pressed_ = event->position().toPoint();
    QGraphicsView::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The base class goes first so that its hand drag has ended before the window reacts to the
    // click.
    QGraphicsView::mouseReleaseEvent(event);
    // A click, not the end of a drag.
    if (event->button() == Qt::LeftButton && (event->position().toPoint() - pressed_).manhattanLength() < 4 && clicked) {
      clicked(mapToScene(event->position().toPoint()));
    }
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && doubleClicked) doubleClicked(mapToScene(event->position().toPoint()));
  }
  void wheelEvent(QWheelEvent* event) override {
    const int steps = event->angleDelta().y();
    if (steps == 0 || !zoomed) return;
    // The anchor is what setTransform holds still, so it has to be switched before the callback
    // changes the scale and switched back after it. Zooming by key or button thus stays around the
    // centre of the view.
    setTransformationAnchor(AnchorUnderMouse);
    // One wheel notch reports 120: 120 gives a factor of 1.25, -120 gives 0.8 and 240 gives
    // 1.5625. Fine wheels and touchpads send smaller values, so 60 gives about 1.118 and two of
    // those equal one notch.
    zoomed(std::pow(kZoomStep, steps / 120.0));
    setTransformationAnchor(AnchorViewCenter);
    event->accept();
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Key_Equal counts as plus because on many keyboards the plus sign is the shifted equals key.
    // Zoom keys are tested before the modifiers for the same reason.
    if (zoomed && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal)) {
      zoomed(kZoomStep);
    } else if (zoomed && event->key() == Qt::Key_Minus) {
      // The inverse step, so that minus undoes plus.
      zoomed(1 / kZoomStep);
    } else if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
      if (!keyed || !keyed(event->key())) QGraphicsView::keyPressEvent(event);
    } else {
      QGraphicsView::keyPressEvent(event);
    }
  }

 private:
  QPoint pressed_;
};

// The legend of the map, drawn by the same routine as the map's pictures.
class LegendBox : public QWidget {
 public:
  explicit LegendBox(QWidget* parent) : QWidget(parent) {
    setObjectName("picLegend");
    // The size is needed before there is anything to paint on, so the legend is measured with a
    // canvas that has no painter.
    paint::PainterCanvas measure(nullptr);
    const core::Point size = core::LegendSize(measure, 1);
    // The 8 pixels are a margin of 4 on each side, matching the {4, 4} origin in paintEvent. A
    // size of 200.3 becomes 201 + 8 = 209; rounding down would cut the last pixel.
    setFixedSize(static_cast<int>(std::ceil(size.x)) + 8, static_cast<int>(std::ceil(size.y)) + 8);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), paint::ColourOf(core::Ink::Background));
    paint::PainterCanvas canvas(&painter);
    core::DrawLegend(canvas, {4, 4}, 1);
  }
};

WorldMapWindow::WorldMapWindow(core::GameFileSet& files, core::Prompter& prompter,
                               std::function<bool(core::RoomKey)> openRoom, QWidget* parent)
    : QWidget(parent), files_(files), prompter_(prompter), openRoom_(std::move(openRoom)) {
  setObjectName("frmWorldMap");
  setWindowTitle("World Map");
  DeclareWindow(this, WindowFrame::Sizable, 15600, 11250);
  // The widgets have to exist first: ReadMaps fills the list, and ShowMap writes to the item, the
  // labels and the view.
  BuildWindow();
  // ShowMap does not centre here, since placed_ is still false and the view has no final size;
  // showEvent does it later.
  if (ReadMaps() && !mapCounts_.empty()) ShowMap(mapCounts_.front().first);
}

WorldMapWindow::~WorldMapWindow() = default;

// Defined here because WorldMapView is a complete type in this file, which the conversion to its
// base class needs.
QGraphicsView* WorldMapWindow::view() const { return view_; }

void WorldMapWindow::BuildWindow() {
  auto* scene = new QGraphicsScene(this);
  item_ = new MapItem(*this);
  scene->addItem(item_);
  view_ = new WorldMapView(scene, this);
  // RoomAtPoint gives a negative index where there is no room, so a click on empty ground clears
  // the selection.
  view_->clicked = [this](QPointF at) { SelectRoom(core::RoomAtPoint(layout_, {at.x(), at.y()}), false); };
  view_->doubleClicked = [this](QPointF at) {
    const int room = core::RoomAtPoint(layout_, {at.x(), at.y()});
    // Unlike a single click, a double click on empty ground changes nothing and opens nothing.
    if (room < 0) return;
    SelectRoom(room, false);
    OpenSelected();
  };
  view_->zoomed = [this](double factor) { SetScale(scale() * factor); };
  view_->keyed = [this](int key) {
    using core::ExitDirection;
    // The keys and the exits they follow. The numeric value of a direction is used as the exit
    // slot that Walk compares with LaidExit::slot, so the two numberings must stay the same.
    const std::pair<int, ExitDirection> walks[] = {
        {Qt::Key_Up, ExitDirection::N},     {Qt::Key_Down, ExitDirection::S},    {Qt::Key_Right, ExitDirection::E},
        {Qt::Key_Left, ExitDirection::W},   {Qt::Key_PageUp, ExitDirection::U}, {Qt::Key_PageDown, ExitDirection::D},
    };
    for (const auto& [k, direction] : walks) {
      if (k == key) {
        Walk(static_cast<std::size_t>(direction));
        // The key counts as taken even if there was no exit to follow; otherwise the view would
        // scroll on a failed step.
        return true;
      }
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      OpenSelected();
      return true;
    }
    if (key == Qt::Key_Home) {
      if (!layout_.rooms.empty()) SelectRoom(0, true);
      return true;
    }
    // Other keys go back to QGraphicsView::keyPressEvent.
    return false;
  };

  auto button = [this](const QString& caption, const QString& name, const std::function<void()>& clicked) {
    return NewButton(this, name, caption, clicked);
  };
  auto buddy = [this](const QString& text, QWidget* to) { return BuddyLabel(this, text, to); };

  auto* left = new QVBoxLayout;
  maps_ = new QListWidget(this);
  maps_->setObjectName("lstMaps");
  connect(maps_, &QListWidget::currentRowChanged, this, [this](int row) {
    // filling_ is set while code, not the user, changes the list. Without that test LayOut's
    // setCurrentRow would come back here and start ShowMap in the middle of a layout. Clearing the
    // list can also report row -1.
    if (filling_ || row < 0 || static_cast<std::size_t>(row) >= mapCounts_.size()) return;
    ShowMap(mapCounts_[static_cast<std::size_t>(row)].first);
  });
  left->addWidget(buddy("&Maps", maps_));
  left->addWidget(maps_, 1);

  find_ = new QLineEdit(this);
  find_->setObjectName("txtFind");
  find_->setPlaceholderText("room number or name");
  connect(find_, &QLineEdit::textChanged, this, [this] { Mark(); });
  connect(find_, &QLineEdit::returnPressed, this, [this] { FindNext(); });
  auto* findRow = new QHBoxLayout;
  findRow->addWidget(find_, 1);
  findRow->addWidget(button("Find &Next", "cmdFindNext", [this] { FindNext(); }));
  left->addWidget(buddy("&Find a room", find_));
  left->addLayout(findRow);
  foundLabel_ = new QLabel(this);
  foundLabel_->setObjectName("lblFound");
  foundLabel_->setWordWrap(true);
  left->addWidget(foundLabel_);

  auto* roomBox = new QGroupBox("Room", this);
  roomBox->setObjectName("fraRoom");
  auto* roomLayout = new QVBoxLayout(roomBox);
  room_ = new QPlainTextEdit(roomBox);
  room_->setObjectName("txtRoom");
  room_->setReadOnly(true);
  room_->setMinimumHeight(room_->fontMetrics().lineSpacing() * 7);
  roomLayout->addWidget(room_);
  open_ = new QPushButton("&Open in the Room Editor", roomBox);
  open_->setObjectName("cmdOpenRoom");
  open_->setAutoDefault(false);
  connect(open_, &QPushButton::clicked, this, [this] { OpenSelected(); });
  roomLayout->addWidget(open_);
  left->addWidget(roomBox, 2);

  auto* legendBox = new QGroupBox("Legend", this);
  legendBox->setObjectName("fraLegend");
  auto* legendLayout = new QVBoxLayout(legendBox);
  legendLayout->addWidget(new LegendBox(legendBox));
  left->addWidget(legendBox);

  auto* tools = new QHBoxLayout;
  tools->addWidget(button("Zoom &In", "cmdZoomIn", [this] { ZoomBy(kZoomStep); }));
  tools->addWidget(button("Zoom O&ut", "cmdZoomOut", [this] { ZoomBy(1 / kZoomStep); }));
  tools->addWidget(button("W&hole Map", "cmdWholeMap", [this] { ShowWholeMap(); }));
  tools->addWidget(button("&Reload", "cmdReload", [this] { Reload(); }));
  tools->addWidget(button("Next &Problem", "cmdNextProblem", [this] { NextProblem(); }));
  tools->addStretch(1);
  summary_ = new QLabel(this);
  summary_->setObjectName("lblSummary");
  summary_->setWordWrap(true);
  auto* right = new QVBoxLayout;
  right->addLayout(tools);
  right->addWidget(summary_);
  right->addWidget(view_, 1);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(right, 1);
  // The list, the room's text and the legend share one column, as wide as
  // the legend; the view takes the rest.
  for (QWidget* w : std::initializer_list<QWidget*>{maps_, roomBox, legendBox}) {
    w->setFixedWidth(legendBox->sizeHint().width());
  }
  // Brings the room text and the button to their state without a selection. It has to come last,
  // as SelectRoom uses room_, open_ and view_.
  SelectRoom(-1, false);
}

void WorldMapWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first time the view has its size: the selected room (or the first)
  // in the middle.
  if (placed_) return;
  // Set before the rest so that later shows, such as after minimizing or hiding, keep the user's
  // scale and position. From now on ShowMap centres the room it selects.
  placed_ = true;
  SetScale(kStartScale);
  if (!layout_.rooms.empty()) CentreOn(selected_ >= 0 ? selected_ : 0);
  // The keys walk the map from the start.
  view_->setFocus();
}

// Reads the rooms of all maps into world_ and rebuilds the list from it. On failure the list is
// emptied, while layout_ and the picture stay as they were.
bool WorldMapWindow::ReadMaps() {
  bt::Status s = 0;
  world_ = core::ReadWorldRooms(files_, s);
  // The read runs through the file until there is nothing more, so end of file is the good result
  // and any other status means it broke off early.
  if (s != bt::status::kEndOfFile) {
    prompter_.message("World Map: the rooms could not be read: " + files_.file(core::GameFileId::Room).FailureText(s));
    mapCounts_.clear();
    FillMapList();
    return false;
  }
  mapCounts_ = world_.Maps();
  FillMapList();
  return true;
}

void WorldMapWindow::FillMapList() {
  // Keeps the row changes caused by clearing and filling from loading a map.
  filling_ = true;
  maps_->clear();
  for (const auto& [map, count] : mapCounts_) {
    maps_->addItem(QString("Map %1 (%2 %3)").arg(map).arg(count).arg(count == 1 ? "room" : "rooms"));
  }
  filling_ = false;
}

// Reads one map and replaces layout_. If it returns false, because of a read error or a map
// without rooms, the old layout and its indexes remain valid. The map's own rooms are read afresh,
// but world_ is as ReadMaps last left it, so callers that want changes elsewhere seen call
// ReadMaps first.
bool WorldMapWindow::LayOut(std::int32_t map) {
  bt::Status s = 0;
  std::vector<core::MapRoom> rooms = core::ReadMapRooms(files_, map, s);
  if (s != bt::status::kEndOfFile) {
    prompter_.message("World Map: the rooms of map " + std::to_string(map) +
                      " could not be read: " + files_.file(core::GameFileId::Room).FailureText(s));
    return false;
  }
  // No message here: the map may simply have lost its last room, and Reload then falls back to the
  // first map.
  if (rooms.empty()) return false;
  // Has to stand before the assignment, while the old bounds can still be asked for.
  item_->Changed();
  layout_ = core::LayOutMap(map, std::move(rooms), world_);
  // The scroll range follows the new map; without this it would keep the extent of the map before.
  view_->scene()->setSceneRect(item_->boundingRect());
  summary_->setText(Text(core::MapTitle(layout_) + ": " + core::MapSummary(layout_)));
  filling_ = true;
  for (std::size_t i = 0; i < mapCounts_.size(); ++i) {
    if (mapCounts_[i].first == map) maps_->setCurrentRow(static_cast<int>(i));
  }
  filling_ = false;
  // Problem numbers belong to one layout. With -1, the next call of NextProblem starts at the
  // first one.
  problem_ = -1;
  return true;
}

bool WorldMapWindow::ShowMap(std::int32_t map) {
  if (!LayOut(map)) return false;
  Mark();
  // Centres only after the first show; before that showEvent places the view.
  SelectRoom(layout_.rooms.empty() ? -1 : 0, placed_);
  return true;
}

void WorldMapWindow::Reload() {
  const std::int32_t map = layout_.map;
  // The room number is noted before LayOut runs, because the index in selected_ may mean another
  // room in the new layout.
  const std::int32_t room = selected_ >= 0 ? layout_.rooms[static_cast<std::size_t>(selected_)].number : 0;
  if (!ReadMaps()) return;
  if (!LayOut(map)) {
    // The map shown is gone or unreadable, so the first one in the list takes its place.
    if (!mapCounts_.empty()) ShowMap(mapCounts_.front().first);
    return;
  }
  Mark();
  // Find gives a negative index if the room no longer exists, which leaves nothing selected.
  SelectRoom(layout_.Find(room), false);
}

void WorldMapWindow::FollowRoom(core::RoomKey key) {
  // The room as the file holds it now: a room new to the picture, or one
  // whose exits, name or marks changed, lays the map out again.
  if (core::ReadRoom(files_, key) != bt::status::kSuccess) return;
  // Built from the record that ReadRoom has just placed in files_.Room, so no other room may be
  // read in between.
  const core::MapRoom now = core::MapRoom::Of(files_.Room);
  // A room on another map counts as not found, which forces the layout of its map below.
  int index = key.MapNumber == layout_.map ? layout_.Find(key.RoomNumber) : -1;
  bool changed = index < 0;
  if (index >= 0) {
    const core::LaidRoom& r = layout_.rooms[static_cast<std::size_t>(index)];
    std::size_t exits = 0;
    // The loop over the laid out exits cannot notice an added one, so the number is compared too:
    // with N and E drawn and S new in the file, both old exits still match, but 3 differs from 2.
    for (std::size_t k = 0; k < core::kExitCount; ++k) exits += now.exits.has(k) ? 1 : 0;
    // The death room mark is taken off the laid out room before comparing, so a mark present only
    // there does not cause a new layout on each call.
    changed = r.name != now.name || (r.specials & ~core::kSpecialDeathRoom) != now.specials ||
              exits != layout_.ExitsOf(index).size();
    for (const core::LaidExit& e : layout_.ExitsOf(index)) changed = changed || !(now.exits.to[e.slot] == e.to);
  }
  if (changed) {
    if (!ReadMaps() || !LayOut(key.MapNumber)) return;
    Mark();
    // The index has to be looked up again, as the new layout may order its rooms differently.
    index = layout_.Find(key.RoomNumber);
  }
  SelectRoom(index, true);
}

// All changes of selection go through here. index is -1 for none or a valid index in
// layout_.rooms; it is not checked against the size.
void WorldMapWindow::SelectRoom(int index, bool centre) {
  selected_ = index;
  ShowRoomText();
  open_->setEnabled(index >= 0);
  if (centre && index >= 0) CentreOn(index);
  // MapItem reads the selection while painting, so the picture shows the change only after a
  // repaint.
  view_->viewport()->update();
}

void WorldMapWindow::ShowRoomText() {
  if (selected_ < 0) {
    room_->setPlainText(layout_.rooms.empty() ? QString("No rooms.") : QString("Click a room to see it here."));
    return;
  }
  const core::LaidRoom& r = layout_.rooms[static_cast<std::size_t>(selected_)];
  QStringList lines;
  lines << QString("Room %1 of map %2").arg(r.number).arg(layout_.map);
  lines << (r.name.empty() ? QString("(no name)") : Text(r.name));
  QStringList marks;
  if (r.unreachable) marks << "unreachable: no exit leads here";
  if (r.specials & core::kSpecialShop) marks << "shop";
  if (r.specials & core::kSpecialDeathRoom) marks << "death room";
  if (r.specials & core::kSpecialLair) marks << "lair";
  if (r.specials & core::kSpecialMonster) marks << "permanent monster";
  if (!marks.isEmpty()) lines << marks.join(", ") + ".";
  const auto exits = layout_.ExitsOf(selected_);
  lines << (exits.empty() ? QString("No exits.") : QString("Exits:"));
  for (const core::LaidExit& e : exits) {
    QString line = Text(core::DirectionName(e.slot, true)) + ": ";
    // The map number is given only for exits that leave this map.
    line += e.to.MapNumber == layout_.map ? QString("room %1").arg(e.to.RoomNumber)
                                          : QString("map %1, room %2").arg(e.to.MapNumber).arg(e.to.RoomNumber);
    QStringList notes;
    if (e.finding) notes << core::KindText(*e.finding);
    if (e.oneWay) notes << "one-way";
    if (e.bent) notes << "bent";
    if (!notes.isEmpty()) line += " (" + notes.join(", ") + ")";
    lines << "  " + line;
  }
  room_->setPlainText(lines.join('\n'));
}

void WorldMapWindow::OpenSelected() {
  // The button is disabled without a selection, but the Enter key gets here regardless.
  if (selected_ < 0 || !openRoom_) return;
  openRoom_({layout_.map, layout_.rooms[static_cast<std::size_t>(selected_)].number});
}

// Rebuilds found_ from the search box, with one entry per room even when the box is empty, so
// paint and FindNext can index it by room.
void WorldMapWindow::Mark() {
  const QString text = Folded(find_->text());
  found_.assign(layout_.rooms.size(), false);
  std::size_t count = 0;
  if (!text.isEmpty()) {
    bool isNumber = false;
    const qlonglong number = text.toLongLong(&isNumber);
    for (std::size_t i = 0; i < layout_.rooms.size(); ++i) {
      const core::LaidRoom& r = layout_.rooms[i];
      // A text that is a number is compared with room numbers only, and exactly: "12" finds room
      // 12, but neither room 120 nor a name containing 12. Any other text matches any part of a
      // name.
      found_[i] = isNumber ? r.number == number : Folded(Text(r.name)).contains(text);
      count += found_[i] ? 1 : 0;
    }
  }
  foundLabel_->setText(text.isEmpty() ? QString()
                       : count == 0   ? QString("No room found.")
                                      : QString("%1 %2 found.").arg(count).arg(count == 1 ? "room" : "rooms"));
  view_->viewport()->update();
}

void WorldMapWindow::FindNext() {
  if (found_.empty()) return;
  const std::size_t n = found_.size();
  // Starts behind the selected room and wraps, so that room itself is tried last. With 5 rooms and
  // room index 3 selected the order is 4, 0, 1, 2, 3.
  const std::size_t from = selected_ >= 0 ? static_cast<std::size_t>(selected_) + 1 : 0;
  for (std::size_t step = 0; step < n; ++step) {
    const std::size_t i = (from + step) % n;
    if (found_[i]) {
      SelectRoom(static_cast<int>(i), true);
      const auto count = std::count(found_.begin(), found_.end(), true);
      // The position among the hits, counting this one: with hits at 1 and 4, stopping at 4 gives
      // "2 of 2" and the next call wraps to "1 of 2". With no hit the label keeps what it says.
      const auto at = std::count(found_.begin(), found_.begin() + static_cast<std::ptrdiff_t>(i) + 1, true);
      foundLabel_->setText(QString("%1 of %2").arg(at).arg(count));
      return;
    }
  }
}

// Follows the selected room's exit in this slot. Returns true only if a room is selected at the
// end; on a missing or broken exit the selection stays and the label says why.
bool WorldMapWindow::Walk(std::size_t slot) {
  if (selected_ < 0) {
    foundLabel_->setText("No room is selected.");
    return false;
  }
  const core::LaidRoom& from = layout_.rooms[static_cast<std::size_t>(selected_)];
  const QString way = Text(core::DirectionName(static_cast<int>(slot), true));
  for (const core::LaidExit& e : layout_.ExitsOf(selected_)) {
    if (e.slot != slot) continue;
    if (e.finding == core::FindingKind::MissingRoom || e.finding == core::FindingKind::MissingMap) {
      foundLabel_->setText(QString("The exit %1 of room %2 is broken: %3.")
                               .arg(way)
                               .arg(from.number)
                               .arg(Text(core::KindText(*e.finding))));
      return false;
    }
    // A target of 0 or more is a room index in this layout; broken exits have been turned away
    // above, so what remains leads to another map.
    if (e.target >= 0) {
      SelectRoom(e.target, false);
    } else {
      // To another map: that map, with the room selected.
      const core::RoomKey to = e.to;
      if (!ShowMap(to.MapNumber)) return false;
      // ShowMap has selected the map's first room; this moves the selection to the room the exit
      // leads to.
      SelectRoom(layout_.Find(to.RoomNumber), false);
    }
    // The view follows only as far as it must.
    if (selected_ >= 0 && !InView(selected_)) CentreOn(selected_);
    return selected_ >= 0;
  }
  foundLabel_->setText(QString("Room %1 has no exit %2.").arg(from.number).arg(way));
  return false;
}

// Lists the problems in a fixed order, each kind by room. The exit is an index into layout_.exits,
// or -1 where the room itself is the problem.
std::vector<WorldMapWindow::Problem> WorldMapWindow::Problems() const {
  // As the summary counts them: broken exits, one-way exits, unreachable rooms.
  std::vector<Problem> broken, oneWay, unreachable;
  for (std::size_t i = 0; i < layout_.rooms.size(); ++i) {
    const core::LaidRoom& r = layout_.rooms[i];
    if (r.unreachable) unreachable.push_back({static_cast<int>(i), -1});
    for (std::uint32_t k = 0; k < r.exitCount; ++k) {
      // A room's exits lie in one run of layout_.exits: firstExit 10 and exitCount 3 means entries
      // 10, 11 and 12.
      const core::LaidExit& e = layout_.exits[r.firstExit + k];
      const int exit = static_cast<int>(r.firstExit + k);
      if (e.finding == core::FindingKind::MissingRoom || e.finding == core::FindingKind::MissingMap) {
        broken.push_back({static_cast<int>(i), exit});
      }
      if (e.oneWay) oneWay.push_back({static_cast<int>(i), exit});
    }
  }
  broken.insert(broken.end(), oneWay.begin(), oneWay.end());
  broken.insert(broken.end(), unreachable.begin(), unreachable.end());
  return broken;
}

void WorldMapWindow::NextProblem() {
  const std::vector<Problem> problems = Problems();
  if (problems.empty()) {
    foundLabel_->setText("No problems on this map.");
    return;
  }
  // Steps on and wraps: with 3 problems, -1 leads to 0, then 1, 2 and 0 again.
  problem_ = (problem_ + 1) % static_cast<int>(problems.size());
  const Problem& p = problems[static_cast<std::size_t>(problem_)];
  const core::LaidRoom& r = layout_.rooms[static_cast<std::size_t>(p.room)];
  QString what;
  if (p.exit < 0) {
    what = QString("room %1 is unreachable: no exit leads here.").arg(r.number);
  } else {
    const core::LaidExit& e = layout_.exits[static_cast<std::size_t>(p.exit)];
    const QString to = e.to.MapNumber == layout_.map ? QString("room %1").arg(e.to.RoomNumber)
                                                     : QString("map %1, room %2").arg(e.to.MapNumber).arg(e.to.RoomNumber);
    what = QString("the exit %1 of room %2 to %3 is %4.")
               .arg(Text(core::DirectionName(e.slot, true)))
               .arg(r.number)
               .arg(to)
               .arg(e.oneWay ? QString("one-way") : QString("broken (%1)").arg(Text(core::KindText(*e.finding))));
  }
  SelectRoom(p.room, !InView(p.room));
  foundLabel_->setText(QString("Problem %1 of %2: %3").arg(problem_ + 1).arg(problems.size()).arg(what));
}

// The view is only ever scaled evenly, never turned, so one element of its transform is the whole
// scale.
double WorldMapWindow::scale() const { return view_->transform().m11(); }

void WorldMapWindow::SetScale(double scale) {
  // The limits hold for every way of zooming, since wheel, keys, buttons and ShowWholeMap all end
  // here.
  scale = std::clamp(scale, kSmallestScale, kLargestScale);
  view_->setTransform(QTransform::fromScale(scale, scale));
  // The selected room stays in sight.
  if (selected_ >= 0 && !InView(selected_)) CentreOn(selected_);
}

void WorldMapWindow::ZoomBy(double factor) { SetScale(scale() * factor); }

void WorldMapWindow::ShowWholeMap() {
  const core::Rect r = core::MapBounds(layout_);
  view_->fitInView(QRectF(r.x, r.y, r.w, r.h).adjusted(-20, -20, 20, 20), Qt::KeepAspectRatio);
  // fitInView sets the transform without regard to the limits. Setting the same scale again clamps
  // it, so a map of a few rooms is not blown up beyond 6.
  SetScale(scale());
}

void WorldMapWindow::CentreOn(int index) {
  const core::Rect box = core::RoomBox(layout_, index);
  // Near the edge of the map the view scrolls only as far as the scene reaches, so the room may
  // end up off the middle.
  view_->centerOn(box.x + box.w / 2, box.y + box.h / 2);
}

bool WorldMapWindow::InView(int index) const {
  const core::Rect box = core::RoomBox(layout_, index);
  const QRect shown = view_->mapFromScene(QRectF(box.x, box.y, box.w, box.h)).boundingRect();
  // The whole box must be visible; a room cut off at the edge counts as out of view and gets
  // centred.
  return view_->viewport()->rect().contains(shown);
}

// The middle of the room in viewport pixels; it may lie outside the viewport if the room is
// scrolled away.
QPoint WorldMapWindow::RoomInView(int index) const {
  const core::Rect box = core::RoomBox(layout_, index);
  return view_->mapFromScene(QPointF(box.x + box.w / 2, box.y + box.h / 2));
}

}  // namespace qst::gui
