// How every window of the program looks, decided in one place: the frame of
// its child window, its size (the twips of the window tables are a floor, and
// a window is never smaller than its layout needs), and controls sized from
// the font rather than from fixed pixels.
#pragma once

#include <QString>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMdiSubWindow;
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
void ApplyWindowLook(QMdiSubWindow* window);

// Once `content` needs more room (a list refilled with longer entries), its
// fixed window grows to fit again; it never shrinks below its declared size.
void FitWindow(QWidget* content);

// The width of `characters` digits in the box's font, with its frame and
// margins: a number box that holds N digits is exactly that wide.
int WidthForCharacters(const QLineEdit* box, int characters, QChar sample = QChar('0'));
// The width a box needs to show `text` whole in its font.
int WidthForText(const QLineEdit* box, const QString& text);
void SetWidthInCharacters(QLineEdit* box, int characters);
// At least as wide as `characters` average characters, growing with the layout.
void SetMinimumWidthInCharacters(QLineEdit* box, int characters);

// A list is at least as wide as its widest entry (with its frame and vertical
// scroll bar), so that no entry needs the horizontal scroll bar.
void FitListToEntries(QListWidget* list);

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
