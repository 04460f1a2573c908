// Every window and page of the program, opened as the operator opens them on
// a demo world: no control shows less than its whole text (nor a box less
// than the longest text it accepts), every control is at least as large as
// it needs, children lie inside their parents, headings stand over their
// columns, dialogs are as wide as their titles, and every window fits the
// main window's client area. Run also with a larger font, a 1.5 scale
// factor, and on a 1366 x 768 screen (see tests/CMakeLists.txt).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

#include "gui/app/demo_session.h"
#include "gui/app/main_window.h"
#include "gui/widgets/window_look.h"
#include "gui/app/window_tour.h"

namespace qst::gui {
namespace {

QString Describe(const QWidget* w) {
  return QString("%1 %2").arg(w->metaObject()->className(), w->objectName().isEmpty() ? "(unnamed)" : w->objectName());
}

// Whether the widget is shown on the current page of its window.
bool Shown(const QWidget* w, const QWidget* window) {
  return w->isVisibleTo(window) && w->width() > 0 && w->height() > 0;
}

// The scroll area of a child window whose content scrolls in the client
// area, or null.
const QScrollArea* ScrollerOf(const QWidget* window) {
  const auto* child = qobject_cast<const QMdiSubWindow*>(window);
  return child != nullptr && child->widget() != nullptr ? WindowScroller(child->widget()) : nullptr;
}

// Inside a scrolling view, where parts may lie out of sight by design. The
// scroll area of a window that does not fit the client area is not such a
// view: its page holds every control at full size.
bool InsideScrolledView(const QWidget* w, const QWidget* window) {
  const QScrollArea* scroller = ScrollerOf(window);
  for (const QWidget* up = w->parentWidget(); up != nullptr && up != window; up = up->parentWidget()) {
    if (up == scroller || (scroller != nullptr && up == scroller->viewport())) continue;
    if (qobject_cast<const QAbstractScrollArea*>(up) != nullptr) return true;
  }
  return false;
}

// The tests run on the main window as it starts: maximised on its screen
// when QST_TEST_MAXIMISED is set (the run on a 1366 x 768 screen).
bool Maximised() { return qEnvironmentVariableIsSet("QST_TEST_MAXIMISED"); }
std::unique_ptr<DemoSession> NewSession() {
  return Maximised() ? std::make_unique<DemoSession>(DemoSession::Maximised{}) : std::make_unique<DemoSession>();
}

QString Plain(QString text) {
  // "&Save" shows as "Save"; "&&" as "&".
  text.replace("&&", "\x01");
  text.remove('&');
  text.replace("\x01", "&");
  return text;
}

class Checker {
 public:
  void Check(const QString& stop, QWidget* window) {
    stop_ = stop;
    window_ = window;
    CheckTitle(window);
    for (QWidget* w : window->findChildren<QWidget*>()) {
      if (!Shown(w, window) || ClippedByDesign(w)) continue;
      if (InsideScrolledView(w, window)) continue;
      Inside(w);
      if (auto* label = qobject_cast<QLabel*>(w)) CheckLabel(label);
      if (auto* button = qobject_cast<QPushButton*>(w)) CheckPushButton(button);
      if (qobject_cast<QCheckBox*>(w) != nullptr || qobject_cast<QRadioButton*>(w) != nullptr) {
        NotBelow(w, w->sizeHint(), "its text");
      }
      // The text box inside an editable list is checked with its list.
      if (auto* box = qobject_cast<QLineEdit*>(w); box != nullptr && qobject_cast<QComboBox*>(w->parentWidget()) == nullptr) {
        CheckLineEdit(box);
      }
      if (auto* list = qobject_cast<QComboBox*>(w)) CheckComboBox(list);
      if (auto* list = qobject_cast<QListWidget*>(w)) CheckList(list);
      if (auto* header = qobject_cast<QHeaderView*>(w)) CheckHeader(header);
      if (auto* tabs = qobject_cast<QTabBar*>(w)) CheckTabs(tabs);
      if (auto* group = qobject_cast<QGroupBox*>(w)) CheckGroup(group);
    }
  }
  const QStringList& faults() const { return faults_; }

 private:
  void Fault(const QWidget* w, const QString& what) { faults_ << QString("%1: %2: %3").arg(stop_, Describe(w), what); }

  void NotBelow(const QWidget* w, QSize needed, const char* what) {
    if (w->width() < needed.width() || w->height() < needed.height()) {
      Fault(w, QString("%1x%2 is less than the %3x%4 %5 needs")
                   .arg(w->width()).arg(w->height()).arg(needed.width()).arg(needed.height()).arg(what));
    }
  }

  void Inside(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    if (parent == nullptr || w == window_ || qobject_cast<const QMdiSubWindow*>(w) != nullptr) return;
    // The page of a scrolling window is larger than its view by design.
    if (const QScrollArea* scroller = ScrollerOf(window_); scroller != nullptr && w == scroller->widget()) return;
    if (!parent->rect().contains(w->geometry())) {
      const QRect g = w->geometry();
      Fault(w, QString("lies at %1,%2 %3x%4, outside its parent %5 (%6x%7)")
                   .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                   .arg(Describe(parent)).arg(parent->width()).arg(parent->height()));
    }
  }

  void CheckLabel(QLabel* label) {
    const QString text = label->text();
    if (text.isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(text)) {
      if (!text.isEmpty()) NotBelow(label, label->minimumSizeHint(), "its text");
    } else {
      const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
      const QFontMetrics fm(label->font());
      QSize needed;
      if (label->wordWrap()) {
        needed = QSize(0, label->heightForWidth(label->width()));
        if (label->height() < needed.height()) Fault(label, QString("\"%1\" needs %2 px of height, has %3").arg(text).arg(needed.height()).arg(label->height()));
        return;
      }
      needed = fm.size(Qt::TextShowMnemonic, text);
      if (room.width() < needed.width() || room.height() < needed.height()) {
        Fault(label, QString("\"%1\" needs %2x%3, has %4x%5")
                         .arg(text).arg(needed.width()).arg(needed.height()).arg(room.width()).arg(room.height()));
      }
    }
    if (const QString column = HeadingColumn(label); !column.isEmpty()) CheckHeading(label, column);
  }

  void CheckHeading(QLabel* heading, const QString& columnName) {
    const QWidget* column = window_->findChild<QWidget*>(columnName);
    if (column == nullptr) {
      Fault(heading, "heads a column that does not exist: " + columnName);
      return;
    }
    const QRect h(heading->mapTo(window_, QPoint(0, 0)), heading->size());
    const QRect c(column->mapTo(window_, QPoint(0, 0)), column->size());
    if (h.left() < c.left() - 2 || h.left() > c.right() - 2 || h.bottom() > c.top() + 2) {
      Fault(heading, QString("heading \"%1\" at x %2..%3 does not stand over its column %4 at x %5..%6")
                         .arg(heading->text()).arg(h.left()).arg(h.right()).arg(columnName).arg(c.left()).arg(c.right()));
    }
  }

  void CheckPushButton(QPushButton* button) {
    const QString text = Plain(button->text());
    if (text.isEmpty()) return;
    const QFontMetrics fm(button->font());
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    const int frame = 2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    const QSize needed(fm.horizontalAdvance(text) + margin + frame, button->sizeHint().height());
    NotBelow(button, needed, ("\"" + text + "\"").toUtf8().constData());
  }

  void CheckLineEdit(QLineEdit* box) {
    if (box->height() < box->minimumSizeHint().height()) {
      Fault(box, QString("is %1 px high; its font needs %2").arg(box->height()).arg(box->minimumSizeHint().height()));
    }
    if (box->echoMode() != QLineEdit::Normal) return;
    const int frame = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box) : 0;
    const QMargins margins = box->textMargins();
    const int room = box->width() - 2 * frame - 2 * 2 - margins.left() - margins.right();
    // The text shown, and the longest text the box accepts (its most
    // characters, each a wide letter, or a digit in a number box).
    for (const QString& text : {box->text(), WidestText(box)}) {
      if (text.isEmpty()) continue;
      const int needed = QFontMetrics(box->font()).horizontalAdvance(text);
      if (room < needed) {
        Fault(box, QString("\"%1\" (%2 characters) needs %3 px, the box shows %4")
                       .arg(text.size() > 12 ? text.left(12) + "..." : text).arg(text.size()).arg(needed).arg(room));
        return;
      }
    }
  }

  // A dialog is wide enough for its title.
  void CheckTitle(QWidget* window) {
    if (!window->isWindow() || window->windowTitle().isEmpty() ||
        window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
      return;
    }
    const int needed = TitleBarWidth(window->windowTitle());
    if (window->width() < needed) {
      Fault(window, QString("title \"%1\" needs %2 px, the window is %3")
                        .arg(window->windowTitle()).arg(needed).arg(window->width()));
    }
  }

  void CheckComboBox(QComboBox* list) {
    if (list->height() < list->minimumSizeHint().height()) {
      Fault(list, QString("is %1 px high; its font needs %2").arg(list->height()).arg(list->minimumSizeHint().height()));
    }
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = list->isEditable();
    const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
    const int room = field.width() - (list->isEditable() ? 4 : 0);
    const QFontMetrics fm(list->font());
    for (int i = 0; i < list->count(); ++i) {
      const int needed = fm.horizontalAdvance(list->itemText(i));
      if (room < needed) {
        Fault(list, QString("entry \"%1\" needs %2 px, the box shows %3").arg(list->itemText(i)).arg(needed).arg(room));
        break;
      }
    }
  }

  void CheckList(QListWidget* list) {
    const QFontMetrics fm(list->font());
    const int room = list->viewport()->width();
    for (int i = 0; i < list->count(); ++i) {
      const int needed = fm.horizontalAdvance(list->item(i)->text()) + 2 * list->spacing();
      if (room < needed) {
        Fault(list, QString("entry \"%1\" needs %2 px, the list shows %3").arg(list->item(i)->text()).arg(needed).arg(room));
        break;
      }
    }
  }

  void CheckHeader(QHeaderView* header) {
    const QFontMetrics fm(header->font());
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int i = 0; i < header->count(); ++i) {
      if (header->isSectionHidden(i)) continue;
      const QString text = header->model()->headerData(i, header->orientation()).toString();
      const int needed = (header->orientation() == Qt::Horizontal ? fm.horizontalAdvance(text) : fm.height()) + margin;
      if (header->sectionSize(i) < needed) {
        Fault(header, QString("heading \"%1\" needs %2 px, its section has %3").arg(text).arg(needed).arg(header->sectionSize(i)));
      }
    }
  }

  void CheckTabs(QTabBar* tabs) {
    const QFontMetrics fm(tabs->font());
    for (int i = 0; i < tabs->count(); ++i) {
      const QString text = Plain(tabs->tabText(i));
      const int needed = fm.horizontalAdvance(text) + tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
      if (tabs->tabRect(i).width() < needed) {
        Fault(tabs, QString("tab \"%1\" needs %2 px, has %3").arg(text).arg(needed).arg(tabs->tabRect(i).width()));
      }
    }
  }

  void CheckGroup(QGroupBox* group) {
    if (group->title().isEmpty()) return;
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxLabel;
    const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    const int needed = QFontMetrics(group->font()).horizontalAdvance(Plain(group->title()));
    if (label.width() < needed || label.right() > group->width()) {
      Fault(group, QString("title \"%1\" needs %2 px, shows %3").arg(group->title()).arg(needed).arg(label.width()));
    }
  }

  QString stop_;
  QWidget* window_ = nullptr;
  QStringList faults_;
};

TEST(WindowLook, EveryControlShowsItsWholeTextInEveryWindowAndPage) {
  const auto owned = NewSession();
  DemoSession& session = *owned;
  ASSERT_TRUE(session.ok()) << session.error();
  Checker checker;
  QStringList stops;
  TourEveryWindow(session.window(), [&](const QString& name, QWidget* window) {
    stops << name;
    checker.Check(name, window);
  });
  // The tour reached the editors' pages and the dialogs.
  for (const char* expected : {"frmRace-General", "frmClass-Abilities", "frmAbilityEdit-Edit", "frmSettings",
                               "frmAbout", "frmHelpGeneral", "frmProgressWindow", "frmProgressWindow-conversion", "frmAbilityEdit-note",
                               "frmTextblock", "frmPreview", "frmMessage", "frmBank", "frmAction",
                               "frmMonster-SSTab2-5", "frmItem-Abilities_p2", "frmSpell-Abilities",
                               "frmShop-fraItemPages-11_20", "frmUser-Misc", "frmUser-SSTab2-Page_3", "frmRoom-Exits", "frmMap", "frmMassRoomEditor-Other",
                               "frmDatabaseDeleter", "frmDatabaseExport", "frmWorldCheck", "frmWorldMap", "frmChanges", "frmHistory",
                               "frmItem-Used_by", "frmRoom-Used_by", "frmUsedBy-frmMessage"}) {
    EXPECT_TRUE(stops.contains(expected)) << expected << " not in " << stops.join(' ').toStdString();
  }
  EXPECT_TRUE(checker.faults().isEmpty()) << checker.faults().join('\n').toStdString();
}

// Every child window lies whole inside the main window's client area, and
// every button of it can be reached: at the normal font each window shows
// its content whole; a window too large for the area (at a larger font on a
// small screen) scrolls its content inside the area. The dialogs fit the
// screen.
TEST(WindowLook, EveryWindowFitsTheClientAreaOrScrolls) {
  const auto owned = NewSession();
  DemoSession& session = *owned;
  ASSERT_TRUE(session.ok()) << session.error();
  MainWindow& main = session.window();
  if (Maximised()) {
    ASSERT_TRUE(main.isMaximized());
  }
  const bool largerFont = qEnvironmentVariableIsSet("QST_TEST_FONT_POINTS");
  const QRect room = main.area()->viewport()->rect();
  const QRect screen = main.screen()->availableGeometry();
  QStringList faults;
  int children = 0;
  TourEveryWindow(main, [&](const QString& name, QWidget* window) {
    auto fault = [&](const QString& what) { faults << name + ": " + what; };
    auto* child = qobject_cast<QMdiSubWindow*>(window);
    if (child == nullptr) {
      if (window->isWindow() && window != &main && Maximised() &&
          (window->frameGeometry().width() > screen.width() || window->frameGeometry().height() > screen.height())) {
        fault(QString("a dialog of %1x%2 on a screen of %3x%4")
                  .arg(window->frameGeometry().width()).arg(window->frameGeometry().height())
                  .arg(screen.width()).arg(screen.height()));
      }
      return;
    }
    ++children;
    const QRect g = child->geometry();
    if (!room.contains(g)) {
      fault(QString("lies at %1,%2 %3x%4, outside the client area of %5x%6")
                .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).arg(room.width()).arg(room.height()));
    }
    QWidget* content = child->widget();
    const QScrollArea* scroller = WindowScroller(content);
    if (scroller != nullptr && !largerFont) fault("scrolls at the normal font");
    for (QAbstractButton* button : content->findChildren<QAbstractButton*>()) {
      if (!button->isVisibleTo(content) || (scroller != nullptr && scroller->isAncestorOf(button))) continue;
      const QRect at(button->mapTo(content, QPoint(0, 0)), button->size());
      if (!content->rect().contains(at)) fault(QString("%1 lies out of reach").arg(Describe(button)));
    }
  });
  EXPECT_GT(children, 20);
  EXPECT_TRUE(faults.isEmpty()) << "client area " << room.width() << "x" << room.height() << "\n"
                                << faults.join('\n').toStdString();
}

// A window too large for the client area becomes as large as the area and
// scrolls; its buttons stay within reach and nothing is squeezed.
TEST(WindowLook, AWindowTooLargeForTheClientAreaScrollsInsideIt) {
  QMainWindow main;
  auto* area = new QMdiArea;
  main.setCentralWidget(area);
  main.resize(500, 400);
  main.show();
  QApplication::processEvents();
  auto* content = new QWidget;
  DeclareWindow(content, WindowFrame::Fixed, 0, 0);
  auto* layout = new QVBoxLayout(content);
  auto* tall = new QWidget(content);
  tall->setObjectName("tall");
  tall->setMinimumSize(300, 900);
  layout->addWidget(tall);
  auto* go = new QPushButton("Go", content);
  layout->addWidget(go);
  QMdiSubWindow* window = area->addSubWindow(content);
  ApplyWindowLook(window);
  window->move(50, 50);
  KeepInsideClientArea(window);
  window->show();
  QApplication::processEvents();
  const QRect room = area->viewport()->rect();
  EXPECT_TRUE(room.contains(window->geometry())) << window->width() << "x" << window->height();
  const QScrollArea* scroller = WindowScroller(content);
  ASSERT_NE(scroller, nullptr);
  EXPECT_TRUE(scroller->isAncestorOf(go));
  EXPECT_EQ(tall->height(), 900);
  EXPECT_GE(tall->width(), 300);
  EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
  EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());

  // A window that fits does not scroll.
  auto* small = new QWidget;
  DeclareWindow(small, WindowFrame::Fixed, 0, 0);
  (new QVBoxLayout(small))->addWidget(new QPushButton("Fits", small));
  QMdiSubWindow* fits = area->addSubWindow(small);
  ApplyWindowLook(fits);
  EXPECT_EQ(WindowScroller(small), nullptr);
}

// The check itself finds what it is for: a squeezed box, a cut label and a
// heading away from its column.
TEST(WindowLook, TheCheckFindsClippedTextAndMisplacedHeadings) {
  QWidget window;
  window.resize(400, 200);
  auto* box = new QLineEdit("gjpq descenders", &window);
  box->setObjectName("txtSqueezed");
  box->setGeometry(0, 0, 200, box->minimumSizeHint().height() - 6);
  auto* label = new QLabel("Remove Last", &window);
  label->setObjectName("lblCut");
  label->setGeometry(0, 40, 30, 30);
  auto* column = new QLineEdit(&window);
  column->setObjectName("txtColumn");
  column->setGeometry(200, 120, 60, 24);
  auto* heading = new QLabel("#", &window);
  MarkHeading(heading, column);
  heading->setGeometry(10, 90, 20, 20);
  auto* outside = new QPushButton("Go", &window);
  outside->setGeometry(380, 0, 60, 30);
  // A text box that shows its text but not the 40 letters it accepts.
  auto* narrow = new QLineEdit("short", &window);
  narrow->setObjectName("txtNarrow");
  narrow->setMaxLength(40);
  MarkTextBox(narrow);
  narrow->setGeometry(0, 150, 120, narrow->sizeHint().height());
  // A number box of five digits, as wide as it needs.
  auto* digits = new QLineEdit(&window);
  digits->setObjectName("txtDigits");
  digits->setMaxLength(5);
  SetWidthInCharacters(digits, 6);
  digits->setGeometry(200, 150, digits->minimumWidth(), digits->sizeHint().height());
  window.setWindowTitle("A title far too long for a window that is only four hundred pixels wide");
  window.show();
  Checker checker;
  checker.Check("test", &window);
  const QString all = checker.faults().join('\n');
  EXPECT_TRUE(all.contains("txtNarrow: \"")) << all.toStdString();
  EXPECT_FALSE(all.contains("txtDigits")) << all.toStdString();
  EXPECT_TRUE(all.contains("title \"A title far")) << all.toStdString();
  EXPECT_TRUE(all.contains("txtSqueezed: is")) << all.toStdString();
  EXPECT_TRUE(all.contains("lblCut: \"Remove Last\" needs")) << all.toStdString();
  EXPECT_TRUE(all.contains("does not stand over its column txtColumn")) << all.toStdString();
  EXPECT_TRUE(all.contains("outside its parent")) << all.toStdString();
}

}  // namespace
}  // namespace qst::gui
