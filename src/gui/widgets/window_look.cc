#include "gui/widgets/window_look.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "gui/widgets/twips.h"

namespace qst::gui {
namespace {

constexpr const char* kFrameProperty = "qstWindowFrame";
constexpr const char* kWidthProperty = "qstWindowWidthTwips";
constexpr const char* kHeightProperty = "qstWindowHeightTwips";
constexpr const char* kHeadingProperty = "qstHeadingFor";
constexpr const char* kClippedProperty = "qstClipped";
// What a box holds: "digits" or "text".
constexpr const char* kHoldsProperty = "qstHolds";
constexpr const char* kDigits = "digits";
constexpr const char* kText = "text";

bool Declared(const QWidget* content) { return content->property(kFrameProperty).isValid(); }

WindowFrame FrameOf(const QWidget* content) {
  return static_cast<WindowFrame>(content->property(kFrameProperty).toInt());
}

QSize DeclaredSize(const QWidget* content) {
  return {ToPixels(content->property(kWidthProperty).toLongLong()),
          ToPixels(content->property(kHeightProperty).toLongLong())};
}

Qt::WindowFlags FlagsOf(WindowFrame frame) {
  const Qt::WindowFlags titled = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  switch (frame) {
    case WindowFrame::Fixed: return titled | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    case WindowFrame::FixedNoClose: return titled;
    case WindowFrame::Sizable:
      return titled | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    case WindowFrame::Borderless: return Qt::SubWindow | Qt::FramelessWindowHint;
  }
  return Qt::SubWindow;
}

// The outer size a fixed window needs: the declared size, or more when the
// content's layout needs more (with the child window's frame around it).
QSize FittedSize(QMdiSubWindow* window, QWidget* content) {
  if (content->layout() != nullptr) content->layout()->activate();
  const QSize frame = window->size() - window->widget()->size();
  const QSize needed = content->minimumSizeHint().expandedTo(content->minimumSize()) +
                       frame.expandedTo(QSize(0, 0));
  return DeclaredSize(content).expandedTo(needed).expandedTo(window->minimumSizeHint());
}

// The main window's client area, where child windows lie; empty while the
// area is not shown (a window made on its own, as tests do).
QRect ClientArea(const QMdiSubWindow* window) {
  const QMdiArea* area = window->mdiArea();
  if (area == nullptr || !area->isVisible()) return {};
  return area->viewport()->rect();
}

constexpr const char* kScrollerName = "qstWindowScroller";

// Moves the content's layout, with every control in it, onto a page inside
// a frameless scroll area that fills the content.
QScrollArea* ScrollContent(QWidget* content) {
  if (QScrollArea* scroller = WindowScroller(content)) return scroller;
  QLayout* layout = content->layout();
  if (layout == nullptr) return nullptr;
  auto* page = new QWidget;
  page->setObjectName(content->objectName() + "Page");
  page->setLayout(layout);
  auto* scroller = new QScrollArea(content);
  scroller->setObjectName(kScrollerName);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  scroller->setWidget(page);
  auto* outer = new QVBoxLayout(content);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroller);
  return scroller;
}

void Fix(QMdiSubWindow* window, QWidget* content) {
  // The frame is only known once the child window has laid out its title
  // bar: measure it from the window as it stands.
  window->setMinimumSize(0, 0);
  window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  window->adjustSize();
  QSize size = FittedSize(window, content);
  const QSize room = ClientArea(window).size();
  if (!room.isEmpty() && (size.width() > room.width() || size.height() > room.height())) {
    QScrollArea* scroller = ScrollContent(content);
    if (scroller != nullptr) {
      // The child window measures its content anew.
      content->layout()->activate();
      if (window->layout() != nullptr) window->layout()->invalidate();
      // Room for the scroll bar of each direction that does not fit; a bar
      // may take so much room that the other direction needs its bar too.
      const int bar = scroller->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller);
      bool across = size.width() > room.width();
      bool down = size.height() > room.height();
      for (int pass = 0; pass < 2; ++pass) {
        if (down && size.width() <= room.width()) size.rwidth() += bar;
        if (across && size.height() <= room.height()) size.rheight() += bar;
        across = across || size.width() > room.width();
        down = down || size.height() > room.height();
      }
      size = size.boundedTo(room).expandedTo(window->minimumSizeHint());
    }
  }
  window->setFixedSize(size);
}

}  // namespace

void DeclareWindow(QWidget* content, WindowFrame frame, long widthTwips, long heightTwips) {
  content->setProperty(kFrameProperty, static_cast<int>(frame));
  content->setProperty(kWidthProperty, static_cast<qlonglong>(widthTwips));
  content->setProperty(kHeightProperty, static_cast<qlonglong>(heightTwips));
}

void ApplyWindowLook(QMdiSubWindow* window) {
  QWidget* content = window->widget();
  if (content == nullptr || !Declared(content)) return;
  const WindowFrame frame = FrameOf(content);
  window->setWindowFlags(FlagsOf(frame));
  switch (frame) {
    case WindowFrame::Fixed:
    case WindowFrame::FixedNoClose:
    case WindowFrame::Borderless:
      Fix(window, content);
      break;
    case WindowFrame::Sizable: {
      // A resizable window whose content cannot shrink to the client area
      // (a larger font on a small screen) scrolls its content instead.
      const QSize room = ClientArea(window).size();
      QSize least = window->minimumSizeHint();
      if (!room.isEmpty() && (least.width() > room.width() || least.height() > room.height()) &&
          ScrollContent(content) != nullptr) {
        content->layout()->activate();
        if (window->layout() != nullptr) window->layout()->invalidate();
        least = window->minimumSizeHint().boundedTo(room);
      }
      window->setMinimumSize(least);
      window->resize(DeclaredSize(content).expandedTo(least));
      KeepInsideClientArea(window);
      break;
    }
  }
}

QScrollArea* WindowScroller(const QWidget* content) {
  return content->findChild<QScrollArea*>(kScrollerName, Qt::FindDirectChildrenOnly);
}

void KeepInsideClientArea(QMdiSubWindow* window) {
  const QRect room = ClientArea(window);
  if (room.isEmpty()) return;
  // A resizable window larger than the area becomes as large as the area.
  if (window->widget() != nullptr && Declared(window->widget()) && FrameOf(window->widget()) == WindowFrame::Sizable) {
    const QSize size = window->size().boundedTo(room.size()).expandedTo(window->minimumSize());
    if (size != window->size()) window->resize(size);
  }
  const QRect g = window->geometry();
  const QPoint inside(std::max(room.left(), std::min(g.left(), room.right() + 1 - g.width())),
                      std::max(room.top(), std::min(g.top(), room.bottom() + 1 - g.height())));
  if (inside != g.topLeft()) window->move(inside);
}

namespace {

// The buttons of `other`, in area coordinates.
std::vector<QRect> ButtonsOf(const QMdiSubWindow* other) {
  std::vector<QRect> buttons;
  for (const QAbstractButton* b : other->findChildren<QAbstractButton*>()) {
    if (b->isVisibleTo(other)) buttons.emplace_back(QRect(b->mapTo(other, QPoint(0, 0)), b->size()).translated(other->pos()));
  }
  return buttons;
}

// How much of `buttons` a window at `at` would cover (pixels).
long Covered(const QRect& at, const std::vector<QRect>& buttons) {
  long covered = 0;
  for (const QRect& b : buttons) {
    const QRect both = at & b;
    if (!both.isEmpty()) covered += static_cast<long>(both.width()) * both.height();
  }
  return covered;
}

}  // namespace

void BringBeside(QMdiSubWindow* window, const QMdiSubWindow* other) {
  const QRect room = ClientArea(window);
  if (other != nullptr && other->isVisible() && !room.isEmpty() && window->geometry().intersects(other->geometry())) {
    const QRect o = other->geometry();
    QSize size = window->size();
    // Beside `other`, as close to its top (or left) edge as the area allows.
    auto along = [](int wanted, int first, int last) { return std::max(first, std::min(wanted, last)); };
    auto places = [&](const QSize& s) {
      const int top = along(o.top(), room.top(), room.bottom() + 1 - s.height());
      const int left = along(o.left(), room.left(), room.right() + 1 - s.width());
      return std::array<QPoint, 4>{QPoint(o.right() + 1, top), QPoint(left, o.bottom() + 1),
                                   QPoint(o.left() - s.width(), top), QPoint(left, o.top() - s.height())};
    };
    bool placed = false;
    for (const QPoint place : places(size)) {
      if (room.contains(QRect(place, size))) {
        window->move(place);
        placed = true;
        break;
      }
    }
    const bool sizable = window->widget() != nullptr && Declared(window->widget()) &&
                         FrameOf(window->widget()) == WindowFrame::Sizable;
    if (!placed && sizable) {
      // No room for it whole: smaller, in the largest space beside `other`
      // that holds its least size.
      const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
      const QRect spaces[] = {QRect(QPoint(o.right() + 1, room.top()), room.bottomRight()),
                              QRect(QPoint(room.left(), o.bottom() + 1), room.bottomRight()),
                              QRect(room.topLeft(), QPoint(o.left() - 1, room.bottom())),
                              QRect(room.topLeft(), QPoint(room.right(), o.top() - 1))};
      QRect best;
      for (const QRect& space : spaces) {
        const QSize fits = size.boundedTo(space.size());
        if (space.width() < least.width() || space.height() < least.height()) continue;
        if (!best.isValid() || fits.width() * fits.height() > best.width() * best.height()) {
          best = QRect(space.topLeft(), fits);
        }
      }
      if (best.isValid()) {
        window->resize(best.size());
        size = window->size();
        const QPoint place = places(size)[best.left() > o.right()    ? 0
                                          : best.top() > o.bottom()  ? 1
                                          : best.right() < o.left()  ? 2
                                                                     : 3];
        window->move(place);
        placed = true;
      }
    }
    if (!placed) {
      // Over `other` it must stand: where it covers the least of `other`'s
      // buttons (none, where it can), below them or in a corner of the
      // area.
      const std::vector<QRect> buttons = ButtonsOf(other);
      int below = o.top();
      for (const QRect& b : buttons) below = std::max(below, b.bottom() + 1);
      const int right = room.right() + 1 - size.width(), bottom = room.bottom() + 1 - size.height();
      const QPoint candidates[] = {QPoint(along(o.left(), room.left(), right), along(below, room.top(), bottom)),
                                   QPoint(right, bottom), QPoint(room.left(), bottom), QPoint(right, room.top()),
                                   QPoint(room.left(), room.top())};
      QPoint best = candidates[0];
      long least = Covered(QRect(best, size), buttons);
      for (const QPoint& at : candidates) {
        const long covered = Covered(QRect(at, size), buttons);
        if (covered < least) best = at, least = covered;
      }
      window->move(best);
    }
  }
  window->raise();
}

int TitleBarWidth(const QString& title) {
  const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
  // Up to three buttons (or the icon) on each side of a title that the
  // window manager centres, each about a line and a half of the title font
  // square.
  return metrics.horizontalAdvance(title) + 2 * 3 * 3 * metrics.height() / 2;
}

int WidthForText(const QLineEdit* box, const QString& text) {
  const QFontMetrics metrics(box->font());
  const QMargins margins = box->textMargins();
  // QLineEdit keeps two pixels of its own beside the text, and one for the caret.
  const int inner = metrics.horizontalAdvance(text) + margins.left() + margins.right() + 5;
  QStyleOptionFrame option;
  option.initFrom(box);
  option.rect = box->rect();
  option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  option.features = QStyleOptionFrame::None;
  const QSize size = box->style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                    QSize(inner, metrics.height()), box);
  const QMargins contents = box->contentsMargins();
  return size.width() + contents.left() + contents.right();
}

int WidthForCharacters(const QLineEdit* box, int characters, QChar sample) {
  return WidthForText(box, QString(characters, sample));
}

void SetWidthInCharacters(QLineEdit* box, int characters) {
  box->setFixedWidth(WidthForCharacters(box, characters));
  if (!box->property(kHoldsProperty).isValid()) box->setProperty(kHoldsProperty, kDigits);
}

void SetMinimumWidthInCharacters(QLineEdit* box, int characters) {
  box->setMinimumWidth(WidthForCharacters(box, characters, QChar('x')));
}

void MarkTextBox(QLineEdit* box) { box->setProperty(kHoldsProperty, kText); }

QString WidestText(const QLineEdit* box) {
  // QLineEdit's own limit when none is set.
  constexpr int kUnlimited = 32767;
  if (box->maxLength() >= kUnlimited) return {};
  const bool digits = box->property(kHoldsProperty).toString() == kDigits;
  return QString(box->maxLength(), digits ? QChar('0') : WideLetter());
}

void FitToWidestText(QLineEdit* box) {
  const QString widest = WidestText(box);
  if (widest.isEmpty()) return;
  const int needed = WidthForText(box, widest);
  if (box->minimumWidth() >= needed) return;
  const bool fixed = box->minimumWidth() == box->maximumWidth();
  box->setMinimumWidth(needed);
  if (fixed) box->setMaximumWidth(needed);
}

void FitListToEntry(QListWidget* list, const QString& widest) {
  const QFontMetrics metrics(list->font());
  // The item's own margins in the style, the frame and the scroll bar.
  const int itemMargin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
  const int frame = 2 * list->frameWidth();
  const int bar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
  list->setMinimumWidth(metrics.horizontalAdvance(widest) + itemMargin + frame + bar + 2 * list->spacing() + 2);
}

void MakeRoomForEntry(QComboBox* list, const QString& entry) {
  const QSignalBlocker quiet(list);
  const int current = list->currentIndex();
  list->addItem(entry);
  const int needed = list->sizeHint().width();
  list->removeItem(list->count() - 1);
  list->setCurrentIndex(current);
  list->setMinimumWidth(std::max(list->minimumWidth(), needed));
}

void MakeRoomForCaption(QCheckBox* box, const QString& caption) {
  const QSignalBlocker quiet(box);
  const QString shown = box->text();
  box->setText(caption);
  const int needed = box->sizeHint().width();
  box->setText(shown);
  box->setMinimumWidth(std::max(box->minimumWidth(), needed));
}

void MarkHeading(QLabel* heading, const QWidget* column) {
  heading->setProperty(kHeadingProperty, column->objectName());
}

QString HeadingColumn(const QLabel* heading) { return heading->property(kHeadingProperty).toString(); }

void MarkClippedByDesign(QWidget* widget) { widget->setProperty(kClippedProperty, true); }
bool ClippedByDesign(const QWidget* widget) { return widget->property(kClippedProperty).toBool(); }

}  // namespace qst::gui
