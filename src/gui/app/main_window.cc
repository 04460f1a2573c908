#include "gui/app/main_window.h"

#include <QApplication>
#include <QStatusBar>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>

#include "btrieve/change_journal.h"
#include "core/abilities/ability_file.h"
#include "core/data/conversions.h"
#include "core/data/prompter.h"
#include "core/data/runtime_error.h"
#include "core/records/key_bytes.h"
#include "gui/abilities/ability_editor.h"
#include "gui/ansi/preview_window.h"
#include "gui/app/help_texts.h"
#include "gui/app/menu_shortcuts.h"
#include "gui/app/settings_dialog.h"
#include "gui/editors/item_editor.h"
#include "gui/editors/message_bank_action_editors.h"
#include "gui/editors/monster_editor.h"
#include "gui/editors/record_form.h"
#include "gui/editors/race_class_editors.h"
#include "gui/editors/room_editor.h"
#include "gui/editors/shop_editor.h"
#include "gui/editors/spell_editor.h"
#include "gui/editors/textblock_editor.h"
#include "gui/editors/used_by_view.h"
#include "gui/editors/user_editor.h"
#include "gui/export/database_exporter.h"
#include "gui/map/room_map_window.h"
#include "gui/map/world_map_window.h"
#include "gui/tools/bulk_tools.h"
#include "gui/tools/changes_window.h"
#include "gui/tools/database_deleter_window.h"
#include "gui/tools/find_window.h"
#include "gui/tools/history_window.h"
#include "gui/tools/import_window.h"
#include "gui/tools/mass_room_editor.h"
#include "gui/tools/update_compiler.h"
#include "gui/tools/window_progress.h"
#include "gui/tools/world_check_window.h"
#include "gui/widgets/access_keys.h"
#include "gui/widgets/twips.h"
#include "gui/widgets/window_look.h"

namespace qst::gui {

namespace {

// The World Map follows the rooms the Room editor shows, once the step that
// showed one is over (a step of the Mini Map goes on with the room file's
// buffer after showing).
void FollowInWorldMap(RoomEditor* editor, WorldMapWindow* map) {
  // The map is the context object of the connection, so Qt drops it when either window is
  // destroyed, and the lambda's plain pointer is not used after the map has gone.
  QObject::connect(
      editor, &RoomEditor::roomShown, map, [map](int m, int r) { map->FollowRoom({m, r}); }, Qt::QueuedConnection);
}

}  // namespace

MainWindow::MainWindow(AppSettings& settings, core::GameFileSet& files, core::Prompter& prompter,
                       const QString& programFolder)
    : settings_(settings), files_(files), prompter_(prompter), programFolder_(programFolder) {
  setObjectName("frmMain");
  area_ = new QMdiArea(this);
  area_->setBackground(QBrush(Qt::black));
  setCentralWidget(area_);
  // Short notes from the windows (a character a box refused) show here; the
  // bar takes room from the windows only while it shows one.
  QStatusBar* notes = statusBar();
  notes->setObjectName("sbrNotes");
  notes->hide();
  connect(notes, &QStatusBar::messageChanged, notes, [notes](const QString& text) { notes->setVisible(!text.isEmpty()); });
  // While a child window has the focus, its access keys come before the menus'.
  new ChildAccessKeys(area_);
  windows_ = new WindowManager(area_, settings_, prompter_);
  // The main window never gets smaller than this.
  setMinimumSize(525, 450);
  // Changes to the ability table go to ability.mdb at once.
  storeAbilities = [this](const core::AbilityTable& table) {
    std::string error;
    const std::filesystem::path path = std::filesystem::path(programFolder_.toStdString()) / core::kAbilityFileName;
    if (!core::SaveAbilityFile(path, table, error)) {
      prompter_.message("The ability table could not be saved: " + error, core::Icon::Exclamation);
    }
  };
  RegisterWindows();
  BuildMenus();
  // The menus' shortcuts come before the keys of the controls in the windows.
  GiveMenuShortcutsFirst(menuBar());
  compileUpdateFile = UpdateFileCompiler(*this, settings_, files_, prompter_);
  ConnectBulkCommands();
  // What makes a change no window names itself: the window in front.
  btrieve::SetChangeSourceProvider([this] { return FrontWindowSource(); });
}

MainWindow::~MainWindow() {
  btrieve::SetChangeSourceProvider({});
  // The child windows go after the members: the Window menu's list must no
  // longer follow them.
  disconnect(area_, nullptr, this, nullptr);
}

btrieve::ChangeSource MainWindow::FrontWindowSource() const {
  QMdiSubWindow* front = area_->activeSubWindow();
  if (front == nullptr || front->widget() == nullptr) return {"Quillstone", {}};
  if (auto* form = qobject_cast<RecordForm*>(front->widget())) return {form->caption().toStdString(), {}};
  return {front->widget()->windowTitle().toStdString(), {}};
}

void MainWindow::AddUndoLastSave(QMenu* edit) {
  edit->addSeparator();
  QAction* undo = edit->addAction("Un&do Last Save");
  undo->setObjectName("mnuUndoLastSave");
  undo->setStatusTip("Puts the record on screen back as it was before its last change");
  auto frontForm = [this]() -> RecordForm* {
    QMdiSubWindow* front = area_->activeSubWindow();
    return front != nullptr ? qobject_cast<RecordForm*>(front->widget()) : nullptr;
  };
  // Only an editor showing a record has a last save to undo.
  connect(edit, &QMenu::aboutToShow, undo, [undo, frontForm] {
    RecordForm* form = frontForm();
    undo->setEnabled(form != nullptr && form->shownRecord().has_value());
  });
  connect(undo, &QAction::triggered, this, [this, frontForm] {
    if (RecordForm* form = frontForm()) {
      form->UndoLastSave();
    } else {
      prompter_.message("Undo Last Save undoes the last change to the record an editor shows: bring the editor "
                        "to the front first.",
                        core::Icon::Information, "Undo Last Save");
    }
  });
}

void MainWindow::RegisterWindows() {
  struct Help {
    const char* name;
    const char* key;
    const char* title;
    QString (*text)();
  };
  const Help helps[] = {
      {"frmHelpGeneral", "HelpGeneral", "General Help", &GeneralHelpText},
      {"frmHelpMessages", "HelpMessages", "Messages Help", &MessagesHelpText},
      {"frmHelpMonsters", "HelpMonsters", "Monsters Help", &MonstersHelpText},
      {"frmHelpRooms", "HelpRooms", "Rooms Help", &RoomsHelpText},
      {"frmHelpTextblocks", "HelpTextblocks", "Textblock Tutorial", &TextblockTutorialText},
  };
  for (const Help& h : helps) {
    const QString title = h.title;
    auto text = h.text;
    windows_->add({h.name, h.key, true, [title, text] { return new HelpWindow(title, text()); }});
  }
  windows_->add({"frmAbout", {}, false, [] { return new AboutWindow(); }});
  windows_->add({"frmRace", "Race", false, [this] { return new RaceEditor(files_, abilities, prompter_); }});
  windows_->add({"frmClass", "Class", false, [this] { return new ClassEditor(files_, abilities, prompter_); }});
  windows_->add({"frmMonster", "Monster", false, [this] { return new MonsterEditor(files_, abilities, prompter_); }});
  windows_->add({"frmItem", "Item", false, [this] { return new ItemEditor(files_, abilities, prompter_); }});
  windows_->add({"frmSpell", "Spell", false, [this] { return new SpellEditor(files_, abilities, prompter_); }});
  windows_->add({"frmShop", "Shop", false, [this] { return new ShopEditor(files_, prompter_); }});
  windows_->add({"frmUser", "User", false, [this] { return new UserEditor(files_, abilities, prompter_); }});
  windows_->add({"frmPreview", "Preview", true, [] { return new PreviewWindow(); }});
  windows_->add({"frmTextblock", "Text", false, [this] {
                   return new TextblockEditor(files_, prompter_, [this](bool open) -> PreviewWindow* {
                     QMdiSubWindow* w = windows_->find("frmPreview");
                     if (w == nullptr && open) w = windows_->open("frmPreview");
                     return w != nullptr ? qobject_cast<PreviewWindow*>(w->widget()) : nullptr;
                   });
                 }});
  windows_->add({"frmMessage", "Message", false, [this] { return new MessageEditor(files_, prompter_); }});
  windows_->add({"frmBank", "Bank", false, [this] { return new BankEditor(files_, prompter_); }});
  windows_->add({"frmAction", "Action", false, [this] { return new ActionEditor(files_, prompter_); }});
  windows_->add({"frmRoom", "Room", false, [this] {
                   auto* editor = new RoomEditor(files_, prompter_, [this] { windows_->open("frmMap"); });
                   if (QMdiSubWindow* map = windows_->find("frmWorldMap")) {
                     FollowInWorldMap(editor, qobject_cast<WorldMapWindow*>(map->widget()));
                   }
                   return editor;
                 }});
  // The map opens over the room editor (which opens first when it is closed)
  // and stores its position only when its own Close button closes it.
  windows_->add({"frmMap", "MiniMap", false,
                 [this]() -> QWidget* {
                   QMdiSubWindow* room = windows_->find("frmRoom");
                   if (room == nullptr) room = windows_->open("frmRoom");
                   auto* editor = room != nullptr ? qobject_cast<RoomEditor*>(room->widget()) : nullptr;
                   if (editor == nullptr) return nullptr;
                   return new RoomMapWindow(*editor, files_, settings_, prompter_,
                                            [this] { windows_->storePlacement("frmMap"); });
                 },
                 false});
  RegisterRecordOpener(core::GameFileId::Race, ListEditorOpener(*this, "frmRace"));
  RegisterRecordOpener(core::GameFileId::Class, ListEditorOpener(*this, "frmClass"));
  RegisterRecordOpener(core::GameFileId::Monster, ListEditorOpener(*this, "frmMonster"));
  RegisterRecordOpener(core::GameFileId::Item, ListEditorOpener(*this, "frmItem"));
  RegisterRecordOpener(core::GameFileId::Spell, ListEditorOpener(*this, "frmSpell"));
  RegisterRecordOpener(core::GameFileId::Shop, ListEditorOpener(*this, "frmShop"));
  RegisterRecordOpener(core::GameFileId::User, ListEditorOpener(*this, "frmUser"));
  RegisterRecordOpener(core::GameFileId::Room, [this](const core::RecordRef& record) {
    // The room editor takes no input while the map is open: the map closes first.
    if (QMdiSubWindow* map = windows_->find("frmMap")) map->close();
    QMdiSubWindow* window = windows_->open("frmRoom");
    auto* editor = window != nullptr ? qobject_cast<RoomEditor*>(window->widget()) : nullptr;
    return editor != nullptr && editor->GotoRoom(record.number, record.second);
  });
  RegisterRecordOpener(core::GameFileId::Textblock, [this](const core::RecordRef& record) {
    QMdiSubWindow* window = windows_->open("frmTextblock");
    auto* editor = window != nullptr ? qobject_cast<TextblockEditor*>(window->widget()) : nullptr;
    return editor != nullptr && editor->GotoBlock(record.number, record.second);
  });
  // Messages and actions: the stepping editor goes to the record's key.
  auto stepOpener = [this](const QString& window, std::vector<std::uint8_t> (*key)(const core::RecordRef&)) {
    return [this, window, key](const core::RecordRef& record) {
      QMdiSubWindow* w = windows_->open(window);
      auto* editor = w != nullptr ? qobject_cast<StepEditor*>(w->widget()) : nullptr;
      if (editor == nullptr) return false;
      editor->Goto(key(record));
      return editor->shownRecord() == record;
    };
  };
  RegisterRecordOpener(core::GameFileId::Message, stepOpener("frmMessage", [](const core::RecordRef& record) {
                         std::vector<std::uint8_t> key(4);
                         core::PutLittleEndian32(key.data(), static_cast<std::int32_t>(record.number));
                         return key;
                       }));
  RegisterRecordOpener(core::GameFileId::Action, stepOpener("frmAction", [](const core::RecordRef& record) {
                         std::vector<std::uint8_t> key(core::ActionKey::kSize);
                         core::ActionKey::ForWord(record.name).Write(key.data());
                         return key;
                       }));
  windows_->add({kUsedByWindow, {}, false, [] { return new UsedByWindow(); }});
  windows_->add({"frmFind", "Find", false, [this] { return new gui::FindWindow(*this, files_, prompter_); }});
  windows_->add({"frmWorldCheck", "WorldCheck", true, [this] { return new WorldCheckWindow(*this, files_, prompter_); }});
  windows_->add({"frmChanges", "Changes", true, [this] { return new ChangesWindow(*this, files_, prompter_); }});
  windows_->add({"frmHistory", "History", true, [this] { return new HistoryWindow(*this, files_, prompter_); }});
  windows_->add({"frmImport", "Import", true, [this] { return new ImportWindow(*this, files_, settings_, prompter_); }});
  // The World Map opens on the room the Room editor shows, when it is open.
  windows_->add({"frmWorldMap", "WorldMap", false, [this] {
                   auto* map = new WorldMapWindow(files_, prompter_, [this](core::RoomKey room) {
                     return OpenRecord({core::GameFileId::Room, room.MapNumber, room.RoomNumber, {}});
                   });
                   if (QMdiSubWindow* window = windows_->find("frmRoom")) {
                     auto* editor = qobject_cast<RoomEditor*>(window->widget());
                     FollowInWorldMap(editor, map);
                     try {
                       map->FollowRoom(editor->ShownRoom());
                     } catch (const core::RuntimeFailure&) {
                       // The editor's boxes hold no room: the map shows its first.
                     }
                   }
                   return map;
                 }});
  windows_->add({"frmAbilityEdit", "AbEd", false, [this] {
                   return new AbilityEditor(
                       abilities, [this] { if (storeAbilities) storeAbilities(abilities); }, settings_, prompter_);
                 }});
  windows_->add({"frmMassRoomEditor", {}, false, [this] { return new MassRoomEditor(*this, files_, settings_, prompter_); }});
  windows_->add({"frmDatabaseDeleter", {}, false, [this] {
                   return new DatabaseDeleterWindow(*this, files_, settings_, prompter_);
                 }});
  windows_->add({"frmDatabaseExport", {}, false, [this] { return new DatabaseExporter(files_, settings_, prompter_, programFolder_, this); }});
  windows_->add({"frmSettings", {}, false, [this] {
                   return new SettingsDialog(settings_, programFolder_, [this] { ReopenGameFiles(); });
                 }});
}

// Menu actions are children of their menus, and findChild searches below the main window at any
// depth, so entries of submenus are found too. An unknown name gives null.
QAction* MainWindow::action(const QString& objectName) const { return findChild<QAction*>(objectName); }

void MainWindow::ConnectBulkCommands() {
  const std::pair<const char*, core::BulkOperation> commands[] = {
      {"mnuDivideExp", core::BulkOperation::DivideExp},
      {"mnuMultiplyExp", core::BulkOperation::MultiplyExp},
      {"mnuResetKilled", core::BulkOperation::ResetKillTimes},
      {"mnuNoLimited", core::BulkOperation::NoItemLimits},
      {"mnuNoLevelRestrictions", core::BulkOperation::NoLevelRestrictions},
  };
  for (const auto& command : commands) {
    const core::BulkOperation op = command.second;
    QAction* a = action(command.first);
    a->setEnabled(true);
    connect(a, &QAction::triggered, this, [this, op, a] {
      // The history names the run by its menu entry.
      const btrieve::ChangeSourceScope source(a->text().remove('&').toStdString());
      RunBulkCommand(op, *this, files_, settings_, prompter_);
    });
  }
}

void MainWindow::BuildMenus() {
  auto entry = [this](QMenu* menu, const QString& text, const QString& name, const QKeySequence& shortcut,
                      const QString& window) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    // An entry whose window is not there yet stays disabled.
    a->setEnabled(!window.isEmpty() && windows_->has(window));
    if (!window.isEmpty()) connect(a, &QAction::triggered, this, [this, window] { windows_->open(window); });
    return a;
  };

  QMenu* file = menuBar()->addMenu("&File");
  entry(file, "&Settings", "mnuSettings", {}, "frmSettings");
  file->addSeparator();
  QAction* exit = file->addAction("E&xit");
  exit->setObjectName("mnuExit");
  connect(exit, &QAction::triggered, this, [this] { ExitProgram(); });

  QMenu* edit = menuBar()->addMenu("&Edit");
  entry(edit, "&Find...", "mnuFind", QKeySequence("Ctrl+F"), "frmFind");
  edit->addSeparator();
  entry(edit, "Actio&ns", "mnuActions", QKeySequence("Ctrl+N"), "frmAction");
  entry(edit, "&Bankbooks", "mnuBankbooks", QKeySequence("Ctrl+B"), "frmBank");
  entry(edit, "C&lasses", "mnuClasses", QKeySequence("Ctrl+L"), "frmClass");
  entry(edit, "&Items", "mnuItems", QKeySequence("Ctrl+I"), "frmItem");
  entry(edit, "M&essages", "mnuMessages", QKeySequence("Ctrl+E"), "frmMessage");
  entry(edit, "&Monsters", "mnuMonsters", QKeySequence("Ctrl+M"), "frmMonster");
  entry(edit, "&Races", "mnuRaces", QKeySequence("Ctrl+R"), "frmRace");
  entry(edit, "R&ooms", "mnuRooms", QKeySequence("Ctrl+O"), "frmRoom");
  entry(edit, "S&hops", "mnuShops", QKeySequence("Ctrl+H"), "frmShop");
  entry(edit, "&Spells", "mnuSpells", QKeySequence("Ctrl+S"), "frmSpell");
  entry(edit, "&Textblocks", "mnuTextblocks", QKeySequence("Ctrl+T"), "frmTextblock");
  entry(edit, "&Users", "mnuUsers", QKeySequence("Ctrl+U"), "frmUser");
  AddUndoLastSave(edit);

  QMenu* tools = menuBar()->addMenu("&Tools");
  QMenu* databases = tools->addMenu("&Databases");
  entry(databases, "&Import", "mnuImport", {}, "frmImport");
  entry(databases, "&Export", "mnuExport", {}, "frmDatabaseExport");
  entry(databases, "&Delete", "mnuDelete", {}, "frmDatabaseDeleter");
  QMenu* item = tools->addMenu("&Item");
  entry(item, "No Limited &Items", "mnuNoLimited", {}, {});
  entry(item, "No Level &Restrictions", "mnuNoLevelRestrictions", {}, {});
  QMenu* monster = tools->addMenu("&Monster");
  entry(monster, "&Divide All Exp", "mnuDivideExp", {}, {});
  entry(monster, "&Multiply All Exp", "mnuMultiplyExp", {}, {});
  entry(monster, "&Reset Last Killed Times", "mnuResetKilled", {}, {});
  QMenu* rooms = tools->addMenu("&Rooms");
  entry(rooms, "&Mass Room Editor", "mnuMassRoomEditor", QKeySequence(Qt::Key_F5), "frmMassRoomEditor");
  QAction* abilityEditor = entry(tools, "&Ability Editor", "mnuAbilityEditor", QKeySequence(Qt::Key_F6), {});
  abilityEditor->setEnabled(true);
  connect(abilityEditor, &QAction::triggered, this, [this] {
    // The note comes first, then the window.
    if (windows_->find("frmAbilityEdit") == nullptr) AbilityEditor::ShowNote(settings_, prompter_);
    windows_->open("frmAbilityEdit");
  });
  entry(tools, "&World Check", "mnuWorldCheck", {}, "frmWorldCheck");
  entry(tools, "&Changes", "mnuChanges", {}, "frmChanges");
  entry(tools, "&History", "mnuHistory", {}, "frmHistory");
  entry(tools, "World Ma&p", "mnuWorldMap", QKeySequence(Qt::Key_F7), "frmWorldMap");
  QAction* compile = entry(tools, "Compile &Update File", "mnuCompile", QKeySequence(Qt::Key_F8), {});
  compile->setEnabled(true);
  connect(compile, &QAction::triggered, this, [this] {
    if (compileUpdateFile) compileUpdateFile();
  });

  BuildWindowMenu();

  QMenu* help = menuBar()->addMenu("&Help");
  entry(help, "&General Help", "mnuHelpGeneral", QKeySequence(Qt::Key_F1), "frmHelpGeneral");
  entry(help, "&Messages", "mnuHelpMessages", {}, "frmHelpMessages");
  entry(help, "&Monsters", "mnuHelpMonsters", {}, "frmHelpMonsters");
  entry(help, "&Rooms", "mnuHelpRooms", {}, "frmHelpRooms");
  entry(help, "&Textblocks", "mnuHelpTextblocks", {}, "frmHelpTextblocks");
  help->addSeparator();
  entry(help, "&About", "mnuAbout", {}, "frmAbout");
}

void MainWindow::BuildWindowMenu() {
  windowMenu_ = menuBar()->addMenu("&Window");
  windowMenu_->setObjectName("mnuWindow");
  auto command = [this](const QString& text, const QString& name, const QKeySequence& shortcut,
                        const std::function<void()>& run) {
    QAction* a = windowMenu_->addAction(text);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    connect(a, &QAction::triggered, this, run);
  };
  command("&Cascade", "mnuCascade", {}, [this] {
    area_->cascadeSubWindows();
    KeepWindowsInside();
  });
  command("&Tile", "mnuTile", {}, [this] {
    area_->tileSubWindows();
    KeepWindowsInside();
  });
  command("Close &All", "mnuCloseAll", {}, [this] { windows_->closeAll(); });
  command("&Next Window", "mnuNextWindow", QKeySequence(Qt::CTRL | Qt::Key_F6), [this] {
    area_->activateNextSubWindow();
    // The window keeps the focus it had, as when it is clicked.
    if (QMdiSubWindow* w = area_->activeSubWindow()) w->raise();
  });
  windowMenu_->addSeparator();
  connect(windowMenu_, &QMenu::aboutToShow, this, [this] { FillWindowList(); });
  connect(area_, &QMdiArea::subWindowActivated, this, [this] { FillWindowList(); });
}

void MainWindow::FillWindowList() {
  for (QAction* a : windowEntries_) {
    windowMenu_->removeAction(a);
    a->deleteLater();
  }
  windowEntries_.clear();
  int n = 0;
  for (QMdiSubWindow* window : area_->subWindowList(QMdiArea::CreationOrder)) {
    if (!window->isVisible()) continue;
    ++n;
    QString title = window->windowTitle();
    title.remove("[*]");
    title.replace('&', "&&");
    // The first nine are reached by their number, as the menus of other
    // programs that list their windows do.
    QAction* a = windowMenu_->addAction(n <= 9 ? QString("&%1 %2").arg(n).arg(title) : title);
    a->setObjectName(QString("mnuWindow%1").arg(n));
    a->setCheckable(true);
    a->setChecked(window == area_->activeSubWindow());
    QPointer<QMdiSubWindow> target(window);
    connect(a, &QAction::triggered, this, [this, target] {
      if (!target) return;
      if (target->isMinimized()) target->showNormal();
      area_->setActiveSubWindow(target);
    });
    windowEntries_.push_back(a);
  }
}

void MainWindow::KeepWindowsInside() {
  for (QMdiSubWindow* window : area_->subWindowList()) {
    if (window->isVisible() && !window->isMinimized()) KeepInsideClientArea(window);
  }
}

namespace {

// The main window's place and size in the settings file, in twips as the
// child windows' are, and how it stood: "MainState" 1 when it was shown
// normally, 2 when maximised; 0 (what a settings file without it reads)
// when none is kept.
constexpr const char* kMainKeys[] = {"MainLeft", "MainTop", "MainWidth", "MainHeight"};
constexpr long kStateNormal = 1;
constexpr long kStateMaximised = 2;
// A screen smaller than this (pixels) leaves no room beside the editors:
// the main window takes all of it.
constexpr QSize kSmallScreen(1280, 800);

}  // namespace

void MainWindow::StorePlacement() {
  // A window never shown (a test's) has no place to keep.
  if (!isVisible()) return;
  const QRect g = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
  if (!g.isValid()) return;
  const long values[] = {ToTwips(g.x()), ToTwips(g.y()), ToTwips(g.width()), ToTwips(g.height())};
  for (std::size_t i = 0; i < std::size(kMainKeys); ++i) {
    settings_.Write("Windows", kMainKeys[i], std::to_string(values[i]));
  }
  settings_.Write("Windows", "MainState", std::to_string(isMaximized() ? kStateMaximised : kStateNormal));
}

bool MainWindow::RestorePlacement() {
  // A settings file that is not there yet is made whole by the defaults,
  // not by the keys read here.
  if (!settings_.exists()) return false;
  const auto state = static_cast<long>(core::LeadingNumber(settings_.Read("Windows", "MainState")));
  if (state != kStateNormal && state != kStateMaximised) return false;
  long values[std::size(kMainKeys)] = {};
  for (std::size_t i = 0; i < std::size(kMainKeys); ++i) {
    values[i] = static_cast<long>(core::LeadingNumber(settings_.Read("Windows", kMainKeys[i])));
  }
  QRect g(ToPixels(values[0]), ToPixels(values[1]), ToPixels(values[2]), ToPixels(values[3]));
  if (g.width() <= 0 || g.height() <= 0) return false;
  // On the screen that holds its middle (a screen since taken away: none),
  // moved and cut to that screen's free area.
  QScreen* screen = QGuiApplication::screenAt(g.center());
  if (screen == nullptr) return false;
  const QRect free = screen->availableGeometry();
  if (free.width() < kSmallScreen.width() || free.height() < kSmallScreen.height()) return false;
  g.setSize(g.size().boundedTo(free.size()).expandedTo(minimumSize()));
  g.moveLeft(std::clamp(g.left(), free.left(), std::max(free.left(), free.right() + 1 - g.width())));
  g.moveTop(std::clamp(g.top(), free.top(), std::max(free.top(), free.bottom() + 1 - g.height())));
  setGeometry(g);
  if (state == kStateMaximised) {
    showMaximized();
  } else {
    show();
  }
  return true;
}

// The splash is a child of the area's viewport, so it lies over the child windows. Its corner goes
// a quarter of the way in: in a main window of 1400 by 1000 that is 350, 250. A splash still
// present is used again.
void MainWindow::ShowSplash() {
  if (!splash_) splash_ = new SplashWindow(area_->viewport());
  splash_->move(width() / 4, height() / 4);
  splash_->show();
  splash_->raise();
  // The main window must be on the screen for the splash to be drawn: wait
  // (briefly) until the window system shows it, then paint the splash now.
  QElapsedTimer waited;
  waited.start();
  // The wait ends after about a second even if the window system does not report the window as
  // exposed, so start-up cannot hang here. A hidden window skips the loop.
  while (isVisible() && windowHandle() != nullptr && !windowHandle()->isExposed() && waited.elapsed() < 1000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // repaint draws at once, where update would leave the drawing to an event loop that may not run
  // again until the files are open.
  splash_->repaint();
  QApplication::processEvents();
}

void MainWindow::CloseSplash() {
  if (splash_) {
    // Deletion waits for the event loop, so hiding takes the splash off the screen now. Clearing
    // the pointer afterwards makes the next ShowSplash build a new one.
    splash_->hide();
    splash_->deleteLater();
  }
  splash_ = nullptr;
}

namespace {

// The progress window while the game files open: shown (in place of the
// splash) only once a game file has to be converted from its .DAT, which
// takes a while on a large file, and closed when the files are open.
class ConversionWindow : public WindowProgress {
 public:
  ConversionWindow(MainWindow& window, std::function<void()> beforeShowing)
      : WindowProgress(window, /*cancellable=*/false), beforeShowing_(std::move(beforeShowing)) {}
  // Closing in the destructor means the progress window also goes when opening the files ends in
  // an exception. If no file was converted, nothing was opened and nothing is closed.
  ~ConversionWindow() override {
    if (shown_) Close();
  }
  void setTitle(const std::string& caption) override {
    WindowProgress::setTitle(caption);
    // The first title is the sign that a conversion has begun. A second file that needs converting
    // changes the caption and stops here, so the window is opened once however many files are
    // converted.
    if (shown_) return;
    shown_ = true;
    beforeShowing_();
    Open();
  }

 private:
  std::function<void()> beforeShowing_;
  bool shown_ = false;
};

}  // namespace

void MainWindow::StartUp(Opening opening) {
  // The splash is a child of the main window: the window shows first, with
  // its caption, so that the splash is drawn while the files open.
  setWindowTitle("Quillstone -- v" + VersionText() + "  BETA");
  switch (opening) {
    case Opening::WhereItClosed:
      if (!RestorePlacement()) showMaximized();
      break;
    case Opening::Maximised:
      showMaximized();
      break;
    case Opening::AsItIs:
      show();
      break;
  }
  ShowSplash();
  if (!settings_.exists()) settings_.writeDefaults();
  core::OpenAbilityTable(programFolder_.toStdString(), abilities, prompter_);
  OpenGameFilesShowingConversions();
  references_.Reset();
  CloseSplash();
  // The textblock key template: part 0 and the fixed filler.
  files_.textblockKey = core::TextblockKey{};
}

void MainWindow::ReopenGameFiles() {
  // "none" is not the name of a registered window, so no window is spared. They close while the
  // old files are still open because closing an editor saves the record it shows; after
  // CloseGameFiles there would be nowhere to save it.
  windows_->closeOthers("none");
  QApplication::processEvents();
  ShowSplash();
  QApplication::processEvents();
  core::CloseGameFiles(files_, prompter_, false);
  QApplication::processEvents();
  core::OpenAbilityTable(programFolder_.toStdString(), abilities, prompter_);
  OpenGameFilesShowingConversions();
  references_.Reset();
  CloseSplash();
  QApplication::processEvents();
}

void MainWindow::OpenGameFilesShowingConversions() {
  // The conversion window lives as long as this call, so its progress window is gone before the
  // caller goes on. The splash is hidden here rather than deleted; the caller's CloseSplash
  // removes it.
  ConversionWindow conversion(*this, [this] {
    if (splash_) splash_->hide();
  });
  core::OpenGameFiles(files_, settings_, prompter_, &conversion);
}

void MainWindow::FinishExit() {
  // Both ways out lead here. ExitProgram calls this and then close(), whose closeEvent finds
  // exited_ set and simply accepts; the close box reaches closeEvent first, which calls this
  // itself. The flag keeps the update file from being compiled twice.
  if (exited_) return;
  exited_ = true;
  // Compiling and closing the editors both need the game files, so CloseGameFiles comes last.
  if (core::LeadingNumber(settings_.Read("Settings", "AutoCompile")) == 1 && compileUpdateFile) {
    compileUpdateFile();
  }
  windows_->closeOthers("none");
  core::CloseGameFiles(files_, prompter_, true);
}

void MainWindow::ExitProgram() {
  FinishExit();
  close();
}

namespace {

// Every action of a menu and of the menus under it.
void CollectActions(const QList<QAction*>& actions, std::vector<QAction*>& out) {
  for (QAction* a : actions) {
    out.push_back(a);
    if (a->menu() != nullptr) CollectActions(a->menu()->actions(), out);
  }
}

}  // namespace

// Calls nest. The first SetBusy(true) does the disabling and a second merely raises the count to
// 2; it then takes two calls with false to enable things again. The keep window of an inner call
// has no effect.
void MainWindow::SetBusy(bool busy, QMdiSubWindow* keep) {
  if (busy) {
    if (busyDepth_++ > 0) return;
    menuBar()->setEnabled(false);
    std::vector<QAction*> actions;
    CollectActions(menuBar()->actions(), actions);
    for (QAction* a : actions) {
      // An entry that is disabled already is not recorded, so the end of the job does not enable
      // something that was unavailable before. Each action is disabled in its own right, which
      // also stops shortcuts such as F8.
      if (!a->isEnabled()) continue;
      a->setEnabled(false);
      heldActions_.emplace_back(a);
    }
    for (QMdiSubWindow* window : area_->subWindowList()) {
      // The progress window is left out so that its Cancel button still works and CloseProgress
      // can close it during the job.
      if (window == progress_) continue;
      // The filter goes on the keep window as well: it stays usable during the job, but like the
      // others it cannot be closed.
      window->installEventFilter(this);
      guarded_.emplace_back(window);
      if (window == keep || window->widget() == nullptr || !window->widget()->isEnabled()) continue;
      window->widget()->setEnabled(false);
      heldWindows_.emplace_back(window->widget());
    }
    return;
  }
  // A call with false while nothing is busy returns before the decrement, so the count does not
  // drop below 0.
  if (busyDepth_ == 0 || --busyDepth_ > 0) return;
  menuBar()->setEnabled(true);
  for (const auto& a : heldActions_) {
    if (a) a->setEnabled(true);
  }
  for (const auto& w : heldWindows_) {
    if (w) w->setEnabled(true);
  }
  for (const auto& w : guarded_) {
    if (w) w->removeEventFilter(this);
  }
  heldActions_.clear();
  heldWindows_.clear();
  guarded_.clear();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // This filter serves two kinds of object: the area's viewport, whose resizing moves the logo,
  // and the child windows guarded by SetBusy. The resize event still travels on to the viewport
  // afterwards.
  if (logo_ != nullptr && watched == area_->viewport() && event->type() == QEvent::Resize) PlaceLogo();
  if (busy() && event->type() == QEvent::Close && qobject_cast<QMdiSubWindow*>(watched) != nullptr) {
    // Returning true keeps the close event from the child window's own handler, so no closing work
    // such as saving starts in the middle of a job.
    event->ignore();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A job is running: the program ends only once it has.
  if (busy()) {
    event->ignore();
    return;
  }
  StorePlacement();
  if (!exited_) {
    // The close box: every child window closes (and saves) first.
    windows_->closeOthers("none");
    FinishExit();
  }
  event->accept();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  PlaceLogo();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Maximised or restored: the size may change without the area's layout
  // having caught up yet; placed again now and when the area is resized.
  if (event->type() == QEvent::WindowStateChange) PlaceLogo();
}

void MainWindow::PlaceLogo() {
  // The label is made at the first placement, and the viewport's filter is installed with it so
  // that this happens once. Until then eventFilter sees a null logo_ and leaves resizes alone.
  if (logo_ == nullptr) {
    logo_ = new QLabel("Quillstone", area_->viewport());
    logo_->setObjectName("frmLogo");
    logo_->setStyleSheet("color: rgb(200,170,90); background: black; font-weight: bold;");
    logo_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    logo_->setFixedSize(ToPixels(5910), ToPixels(225));
    area_->viewport()->installEventFilter(this);
  }
  // Left = main width - 6200 and Top = main height - 1100 (twips), from the
  // main window's size with its frame, in the coordinates of the area that
  // holds the child windows: the strip's corner stays by the area's lower
  // right corner at any size. Where the frame is larger than the margin
  // allows, it is kept inside the area.
  const QSize main = frameGeometry().size();
  const QSize inside = area_->viewport()->size();
  // The strip is 5910 twips wide and begins 6200 from the right edge of the frame, which leaves
  // 290 twips beside it. The second value is the furthest left position that still shows its right
  // end, and the smaller of the two wins.
  const int left = std::min(main.width() - ToPixels(6200), inside.width() - logo_->width());
  const int top = std::min(main.height() - ToPixels(1100), inside.height() - logo_->height());
  // In an area smaller than the strip the result would be negative; 0 keeps the start of the strip
  // in view.
  logo_->move(std::max(0, left), std::max(0, top));
  logo_->show();
  // Lowered, the logo lies behind the child windows that share the viewport.
  logo_->lower();
}

bool MainWindow::OpenRecord(const core::RecordRef& record) {
  auto it = recordOpeners_.find(record.file);
  // A file without an opener gives false, and the test for end() comes first so that a missing
  // entry is not called.
  return it != recordOpeners_.end() && it->second(record);
}

ProgressWindow* MainWindow::OpenProgress(bool cancellable) {
  // A progress window that is still open is used again, and Start clears what the previous job
  // left, such as a click on Cancel.
  if (!progress_) {
    auto* content = new ProgressWindow();
    auto* window = new QMdiSubWindow();
    window->setObjectName("frmProgressWindow");
    window->setWidget(content);
    // Closing the frame deletes it together with the ProgressWindow inside, which setWidget made
    // its child.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(content->windowTitle());
    area_->addSubWindow(window);
    ApplyWindowLook(window);
    window->move(ToPixels(5640), ToPixels(5175));
    progress_ = window;
  }
  auto* content = static_cast<ProgressWindow*>(progress_->widget());
  content->Start(cancellable);
  progress_->show();
  return content;
}

// If the window refuses to close, progress_ keeps pointing to it and the next OpenProgress uses it
// again.
void MainWindow::CloseProgress() {
  // A closed window goes at the event loop's next pass: a job that opens
  // the progress window before then gets a new one.
  if (progress_ && progress_->close()) progress_ = nullptr;
}

}  // namespace qst::gui
