// How every window of the program looks, decided in one place: the frame of
// its child window, its size (the twips of the window tables are a floor, and
// a window is never smaller than its layout needs), and controls sized from
// the font rather than from fixed pixels.
#pragma once

#include <QChar>
#include <QString>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMdiSubWindow;
class QScrollArea;
class QWidget;

namespace qst::gui {

enum class WindowFrame {
  Fixed,         // title bar and close box; no minimise or maximise; fixed size
  FixedNoClose,  // title bar only (the progress window); fixed size
  Sizable,       // resizable, with minimise and close but no maximise (help windows)
  Borderless,    // no title bar and no border (About)
};

// Declares the frame and size (in twips) of the child window that will hold
// `content`. The window manager applies it when it makes the child window.
void DeclareWindow(QWidget* content, WindowFrame frame, long widthTwips, long heightTwips);

// Applies the declaration of the window's content: its window flags, and for
// fixed and borderless windows the larger of the declared size and what the
// layout needs, fixed. Windows without a declaration are left as they are.
// A fixed window never grows afterwards: its controls are sized for the
// longest texts they can hold, not for the record on show. A fixed window
// that would not fit the main window's client area is made as large as that
// area, and its content scrolls inside it.
void ApplyWindowLook(QMdiSubWindow* window);

// The scroll area of a fixed window whose content did not fit the client
// area, or null when the window shows its content whole.
QScrollArea* WindowScroller(const QWidget* content);

// Moves a child window into the main window's client area, as far as its
// size allows, when part of it lies outside; a resizable window larger than
// the area is made as large as the area (never below its minimum).
void KeepInsideClientArea(QMdiSubWindow* window);
// Brings `window` in front of the other child windows. When `other` covers
// part of it, it first moves to the first place beside `other` (to its
// right, below it, to its left, above it) where it lies whole inside the
// client area, if there is one; a resizable window with no such place is
// made smaller to stand in the largest space beside `other` that holds its
// least size. Where there is none, it stands over `other` where it covers
// the least of its buttons: below them, or in a corner of the area.
void BringBeside(QMdiSubWindow* window, const QMdiSubWindow* other);

// The width a dialog needs to show `title` whole in its title bar: the text
// in the title font, with room for the window's icon and its buttons.
int TitleBarWidth(const QString& title);

// The letter that text boxes and lists are sized for: "M", the em by which
// type is measured. A box that shows its most characters as Ms shows any
// ordinary text of that length whole (a row of nothing but the very widest
// letters, such as W, may still scroll).
inline QChar WideLetter() { return QChar('M'); }

// The width of `characters` digits in the box's font, with its frame and
// margins: a number box that holds N digits is exactly that wide.
int WidthForCharacters(const QLineEdit* box, int characters, QChar sample = QChar('0'));
// The width a box needs to show `text` whole in its font.
int WidthForText(const QLineEdit* box, const QString& text);
// A number box exactly `characters` digits wide.
void SetWidthInCharacters(QLineEdit* box, int characters);
// At least as wide as `characters` average characters, growing with the layout.
void SetMinimumWidthInCharacters(QLineEdit* box, int characters);

// What a box holds at most is maxLength() characters: digits in a number box
// (one sized by SetWidthInCharacters), any letters in a text box. A box
// bound to a text field is a text box whatever its width.
void MarkTextBox(QLineEdit* box);
// The widest text the box accepts: maxLength() digits for a number box, as
// many wide letters for a text box; empty for a box without a limit.
QString WidestText(const QLineEdit* box);
// Makes the box wide enough for WidestText() (a box of fixed width stays
// fixed, at the larger width).
void FitToWidestText(QLineEdit* box);

// A list is as wide as `widest`, its widest possible entry, with its frame
// and vertical scroll bar, so that no entry needs the horizontal scroll bar.
void FitListToEntry(QListWidget* list, const QString& widest);
// A drop-down list is at least as wide as it would be with `entry` among its
// entries (an entry it may show later, such as "(stored -32768)").
void MakeRoomForEntry(QComboBox* list, const QString& entry);
// A check box is at least as wide as it would be captioned `caption`.
void MakeRoomForCaption(QCheckBox* box, const QString& caption);

// Marks `heading` as the heading of the column whose first control is
// `column`: the window check finds the pairs and tests that each heading
// stands over its column.
void MarkHeading(QLabel* heading, const QWidget* column);
// The column a heading was marked for (its object name), or empty.
QString HeadingColumn(const QLabel* heading);

// Marks a control whose text is cut by design (credits scrolling through a
// clipping area), which the window check then leaves alone.
void MarkClippedByDesign(QWidget* widget);
bool ClippedByDesign(const QWidget* widget);

}  // namespace qst::gui
