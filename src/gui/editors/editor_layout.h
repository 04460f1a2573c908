// The building blocks of every record editor's pages, so that a page is
// declared rather than laid out by hand: rows of a label column and a field
// column, groups of like slots in one grid under their headings, lists filled
// from a table of names, read-only displays, and stacks of pages in one place
// switched by buttons.
#pragma once

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "core/data/game_files.h"
#include "gui/widgets/buttons.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QTabWidget;

namespace qst::gui {

// How wide the displays are: a name of 29 characters, a message line or the
// start of a textblock (longer texts scroll in their box).
inline constexpr int kNameDisplayCharacters = 32;
inline constexpr int kMessageDisplayCharacters = 40;

// A number box that holds at most `maxLength` characters (0: no limit), as
// wide as `widthCharacters` digits.
QLineEdit* NewNumberBox(QWidget* parent, const QString& name, int maxLength, int widthCharacters);
// A read-only box that shows a name or value found for a record (never
// saved): at least `characters` wide, growing with its column.
QLineEdit* NewDisplayBox(QWidget* parent, const QString& name, int characters);
// A drop-down list of `names` (UTF-8), as wide as its widest entry.
QComboBox* NewDropDown(QWidget* parent, const QString& name, const std::vector<std::string_view>& names,
                       bool editable = false);
template <typename Names>
QComboBox* NewDropDown(QWidget* parent, const QString& name, const Names& names, bool editable = false) {
  return NewDropDown(parent, name, std::vector<std::string_view>(std::begin(names), std::end(names)), editable);
}
// A drop-down list of the race or class name list: entry i is the name of
// race or class i (up to its first NUL), entry 0 "None".
QComboBox* NewNameDropDown(QWidget* parent, const QString& name, const std::vector<core::NameEntry>& names);
// A frame with a title, laid out by a grid.
QGroupBox* NewFrame(const QString& title, QWidget* parent, QGridLayout** grid = nullptr);
// A tab control inside a page.
QTabWidget* NewTabs(QWidget* parent, const QString& name);

// Rows of a page: a label that does not stretch, then the row's controls
// side by side in the field column, which does. A page may have several
// label and field column pairs next to each other.
class FormRows {
 public:
  FormRows(QWidget* page, QGridLayout* grid, int pairs = 1);
  // Adds a row to column pair `pair`; the label is the buddy of the first
  // control.
  void Add(const QString& label, std::initializer_list<QWidget*> controls, int pair = 0);
  // A control over the whole width, below every row added so far.
  void AddWide(QWidget* control);
  // Lets the rows keep to the top of the page.
  void Finish();
  QGridLayout* grid() const { return grid_; }

 private:
  QWidget* page_;
  QGridLayout* grid_;
  int pairs_;
  std::vector<int> next_;  // the next free row of each column pair
};

// One column of a slot group: its heading (none when empty), the names of
// its boxes (the slot number follows the name) and their kind.
struct SlotColumn {
  enum class Kind { Number, Display };
  QString heading;
  QString name;
  Kind kind = Kind::Number;
  int maxLength = 5;  // number boxes; 0 for no limit
  int characters = 6;
};

// A group of like slots, one grid row each, under headings that share the
// columns of the boxes, so that each heading stands over its column.
class SlotGrid {
 public:
  // Slots `first` to `first + count - 1` in `grid` from `firstRow` on, their
  // columns from `firstColumn` on.
  SlotGrid(QWidget* parent, QGridLayout* grid, std::vector<SlotColumn> columns, int first, int count,
           int firstRow = 0, int firstColumn = 0);
  // The box of column `name` in slot k.
  QLineEdit* box(const QString& name, int k) const;

 private:
  std::vector<SlotColumn> columns_;
  int first_;
  std::vector<std::vector<QLineEdit*>> boxes_;  // [slot - first][column]
};

// Pages in one place, one shown at a time. Buttons that switch pages follow
// the page shown, whoever shows it: a toggle takes the caption given for the
// page shown, and controls tied to a page are visible only with it.
class PageStack : public QStackedWidget {
  Q_OBJECT
 public:
  PageStack(const QString& name, QWidget* parent);
  // A page framed with its title; the title also names the page.
  QGroupBox* AddPage(const QString& title, QGridLayout** grid = nullptr);
  // A button that shows the next page (the first after the last), captioned
  // `captions[i]` while page i is shown.
  void AddToggle(QPushButton* button, const QStringList& captions);
  // A button that shows page `page`.
  void AddPageButton(QPushButton* button, int page);
  // `control` is visible only while page `page` is shown.
  void ShowOnlyWith(QWidget* control, int page);

 private:
  void Follow(int page);

  struct Toggle {
    QPushButton* button;
    QStringList captions;
  };
  std::vector<Toggle> toggles_;
  std::vector<std::pair<QWidget*, int>> tied_;
};

// A check box with its caption.
QCheckBox* NewCheckBox(QWidget* parent, const QString& name, const QString& caption);

}  // namespace qst::gui
