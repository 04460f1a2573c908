// Every window and page of the program, opened as the operator opens them on
// a demo world: no control shows less than its whole text, every control is
// at least as large as it needs, children lie inside their parents, and
// headings stand over their columns. Run also with a larger font and a 1.5
// scale factor (see tests/CMakeLists.txt).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTableView>
#include <gtest/gtest.h>

#include "gui/app/demo_session.h"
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

// Inside a scrolling view, where parts may lie out of sight by design.
bool InsideScrolledView(const QWidget* w, const QWidget* window) {
  for (const QWidget* up = w->parentWidget(); up != nullptr && up != window; up = up->parentWidget()) {
    if (qobject_cast<const QAbstractScrollArea*>(up) != nullptr) return true;
  }
  return false;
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
    const QString text = box->text();
    if (text.isEmpty() || box->echoMode() != QLineEdit::Normal) return;
    const int frame = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box) : 0;
    const QMargins margins = box->textMargins();
    const int room = box->width() - 2 * frame - 2 * 2 - margins.left() - margins.right();
    const int needed = QFontMetrics(box->font()).horizontalAdvance(text);
    if (room < needed) Fault(box, QString("\"%1\" needs %2 px, the box shows %3").arg(text).arg(needed).arg(room));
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
  DemoSession session;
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
                               "frmDatabaseDeleter", "frmDatabaseExport", "frmWorldCheck"}) {
    EXPECT_TRUE(stops.contains(expected)) << expected << " not in " << stops.join(' ').toStdString();
  }
  EXPECT_TRUE(checker.faults().isEmpty()) << checker.faults().join('\n').toStdString();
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
  window.show();
  Checker checker;
  checker.Check("test", &window);
  const QString all = checker.faults().join('\n');
  EXPECT_TRUE(all.contains("txtSqueezed: is")) << all.toStdString();
  EXPECT_TRUE(all.contains("lblCut: \"Remove Last\" needs")) << all.toStdString();
  EXPECT_TRUE(all.contains("does not stand over its column txtColumn")) << all.toStdString();
  EXPECT_TRUE(all.contains("outside its parent")) << all.toStdString();
}

}  // namespace
}  // namespace qst::gui
