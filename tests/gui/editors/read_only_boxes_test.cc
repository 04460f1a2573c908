// The boxes that show a record's key or a name found for it take no typing
// and are drawn so: on the window's background, not the white of a box that
// does.
#include <QImage>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "gui/app/demo_session.h"
#include "gui/app/window_tour.h"
#include "gui/widgets/read_only.h"

namespace qst::gui {
namespace {

// The share of the box's pixels, as drawn, in the colour of its window's
// background.
double ShareInWindowColour(QLineEdit* box) {
  const QImage image = box->grab().toImage();
  const QColor window = box->window()->palette().color(QPalette::Window);
  int same = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) same += image.pixelColor(x, y) == window;
  }
  return static_cast<double>(same) / (image.width() * image.height());
}

struct BoxCase {
  const char* window;
  const char* tab;       // the tab that shows the box, or null
  const char* readOnly;  // the box that shows the record's key or a name
  const char* editable;  // a box of the same window that takes typing
};

TEST(ReadOnlyBoxes, KeysAndShownNamesAreReadOnlyAndDrawnSo) {
  DemoSession session;
  ASSERT_TRUE(session.ok()) << session.error();
  const BoxCase cases[] = {
      {"frmRoom", nullptr, "txtMap", "txtName"},
      {"frmRoom", nullptr, "txtRoom", "txtName"},
      {"frmTextblock", nullptr, "txtNumber", "txtLinkTo"},
      {"frmTextblock", nullptr, "txtPart", "txtLinkTo"},
      {"frmMessage", nullptr, "txtNumber", "txtMessageLine1"},
      {"frmAction", nullptr, "txtActionCommand", "txtGoto"},
      {"frmBank", nullptr, "txtBBSName", "txtAmount"},
      {"frmBank", nullptr, "txtShopNumber", "txtAmount"},
      {"frmShop", nullptr, "txtNumber", "txtName"},
      {"frmItem", nullptr, "txtNumber", "txtName"},
      {"frmMonster", nullptr, "txtNumber", "txtName"},
      {"frmSpell", nullptr, "txtNumber", "txtName"},
      {"frmUser", "General", "txtBBSName", "txtExp"},
      {"frmRoom", "Placed Items/Monster", "txtPermNPCName", "txtPermNPC"},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " " + c.readOnly);
    QMdiSubWindow* window = session.window().windows().open(c.window);
    ASSERT_NE(window, nullptr);
    if (c.tab != nullptr) {
      auto* tabs = window->widget()->findChild<QTabWidget*>();
      ASSERT_NE(tabs, nullptr);
      for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == c.tab) tabs->setCurrentIndex(i);
      }
    }
    auto* shown = window->widget()->findChild<QLineEdit*>(c.readOnly);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->isVisible());
    EXPECT_TRUE(shown->isReadOnly());
    EXPECT_TRUE(DrawnReadOnly(shown));
    // As drawn: most of the box is the window's background.
    EXPECT_GT(ShareInWindowColour(shown), 0.5);
    if (c.editable != nullptr) {
      auto* typed = window->widget()->findChild<QLineEdit*>(c.editable);
      ASSERT_NE(typed, nullptr);
      EXPECT_FALSE(typed->isReadOnly());
      EXPECT_FALSE(DrawnReadOnly(typed));
      EXPECT_NE(typed->palette().color(QPalette::Base), shown->palette().color(QPalette::Base));
      EXPECT_LT(ShareInWindowColour(typed), 0.5);
    }
    window->close();
  }
}

// In every window and page, a box is drawn read-only exactly when it is.
TEST(ReadOnlyBoxes, EveryReadOnlyBoxOfEveryWindowIsDrawnSo) {
  DemoSession session;
  ASSERT_TRUE(session.ok()) << session.error();
  int readOnly = 0;
  TourEveryWindow(session.window(), [&](const QString& name, QWidget* window) {
    for (QLineEdit* box : window->findChildren<QLineEdit*>()) {
      if (!box->isVisible()) continue;
      readOnly += box->isReadOnly();
      EXPECT_EQ(DrawnReadOnly(box), box->isReadOnly()) << name.toStdString() << " " << box->objectName().toStdString();
    }
  });
  EXPECT_GT(readOnly, 0);
}

}  // namespace
}  // namespace qst::gui
