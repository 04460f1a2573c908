#include "gui/widgets/window_look.h"

#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>

#include "gui/widgets/twips.h"

namespace qst::gui {
namespace {

constexpr const char* kFrameProperty = "qstWindowFrame";
constexpr const char* kWidthProperty = "qstWindowWidthTwips";
constexpr const char* kHeightProperty = "qstWindowHeightTwips";
constexpr const char* kHeadingProperty = "qstHeadingFor";
constexpr const char* kClippedProperty = "qstClipped";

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

void Fix(QMdiSubWindow* window, QWidget* content) {
  // The frame is only known once the child window has laid out its title
  // bar: measure it from the window as it stands.
  window->setMinimumSize(0, 0);
  window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  window->adjustSize();
  window->setFixedSize(FittedSize(window, content));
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
    case WindowFrame::Sizable:
      window->setMinimumSize(window->minimumSizeHint());
      window->resize(DeclaredSize(content).expandedTo(window->minimumSizeHint()));
      break;
  }
}

void FitWindow(QWidget* content) {
  auto* window = qobject_cast<QMdiSubWindow*>(content->parentWidget());
  if (window == nullptr || !Declared(content) || FrameOf(content) == WindowFrame::Sizable) return;
  const QSize fitted = FittedSize(window, content).expandedTo(window->size());
  if (fitted != window->size()) window->setFixedSize(fitted);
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
}

void SetMinimumWidthInCharacters(QLineEdit* box, int characters) {
  box->setMinimumWidth(WidthForCharacters(box, characters, QChar('x')));
}

void FitListToEntries(QListWidget* list) {
  // Measuring every entry of a long list whole costs as much as reading its
  // file. The sum of the advances of an entry's characters is never less
  // than the entry measured whole (kerning only draws letters closer), so the
  // largest sum is wide enough for every entry; the entry with that sum is
  // also measured whole, in case its font draws it wider.
  const QFontMetricsF metrics(list->font());
  QHash<char16_t, qreal> advances;
  qreal widest = 0;
  int widestEntry = -1;
  for (int i = 0; i < list->count(); ++i) {
    qreal width = 0;
    for (const QChar c : list->item(i)->text()) {
      auto it = advances.constFind(c.unicode());
      if (it == advances.constEnd()) it = advances.insert(c.unicode(), metrics.horizontalAdvance(c));
      width += *it;
    }
    if (width > widest) {
      widest = width;
      widestEntry = i;
    }
  }
  if (widestEntry >= 0) widest = std::max(widest, metrics.horizontalAdvance(list->item(widestEntry)->text()));
  // The item's own margins in the style, the frame and the scroll bar.
  const int itemMargin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
  const int frame = 2 * list->frameWidth();
  const int bar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
  list->setMinimumWidth(static_cast<int>(std::ceil(widest)) + itemMargin + frame + bar + 2 * list->spacing() + 2);
}

void MarkHeading(QLabel* heading, const QWidget* column) {
  heading->setProperty(kHeadingProperty, column->objectName());
}

QString HeadingColumn(const QLabel* heading) { return heading->property(kHeadingProperty).toString(); }

void MarkClippedByDesign(QWidget* widget) { widget->setProperty(kClippedProperty, true); }
bool ClippedByDesign(const QWidget* widget) { return widget->property(kClippedProperty).toBool(); }

}  // namespace qst::gui
