/*
 * Builds four small windows: a help text, an about box with scrolling credits, a splash and a
 * progress display. The constructors do much of the work; afterwards resize events drive the help
 * window, a timer and mouse events the about box, and callers the progress window through Start()
 * and its setters. Measures in twips are converted with ToPixels() before they reach Qt. The about
 * and progress windows also act on their parent widget when they have one, since they may stand
 * inside another window.
 */
#include "gui/app/child_windows.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/widgets/shell.h"
#include "gui/widgets/twips.h"
#include "gui/widgets/window_look.h"

namespace qst::gui {

QString VersionText() {
  return QString("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision);
}

HelpWindow::HelpWindow(const QString& title, const QString& text, QWidget* parent) : QWidget(parent) {
  setWindowTitle(title);
  // Resizable without a maximise button; the stored size replaces this one.
  DeclareWindow(this, WindowFrame::Sizable, 7560, 8310);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("txtHelp");
  text_->setReadOnly(true);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // The text is copied because replace() edits in place. Only CR LF pairs change; a lone CR is
  // left as it is.
  text_->setPlainText(QString(text).replace("\r\n", "\n"));
}

void HelpWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The text box fills the window less its margins, but never shrinks below
  // 2875 x 2600 twips.
  const long width = ToTwips(event->size().width());
  const long height = ToTwips(event->size().height());
  // The two branches meet at 3000, where 3000 - 125 is 2875 and, for the height, 3000 - 400 is
  // 2600, so the box does not jump there. A window of 7560 x 8310 twips gets a box of 7435 x 7910;
  // one 2000 wide keeps a box of 2875, which is cut at the window's edge.
  const long boxWidth = width < 3000 ? 2875 : width - 125;
  const long boxHeight = height < 3000 ? 2600 : height - 400;
  text_->setGeometry(0, 0, ToPixels(boxWidth), ToPixels(boxHeight));
}

QString AboutWindow::ContactAddress() { return QStringLiteral("quillstone@example.org"); }

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle("About");
  DeclareWindow(this, WindowFrame::Borderless, 5910, 4290);
  setAutoFillBackground(true);
  // This palette is used again near the end of the constructor for the labels. That step must
  // follow the creation of the last label, because findChildren() returns only those that exist by
  // then, nested ones included.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);

  auto* layout = new QVBoxLayout(this);
  auto* version = new QLabel("Quillstone v" + VersionText() + " BETA", this);
  version->setObjectName("lblVersion");
  QFont font("Arial", 18);
  font.setBold(true);
  version->setFont(font);
  version->setAlignment(Qt::AlignCenter);
  layout->addWidget(version);

  auto* frame = new QFrame(this);
  frame->setObjectName("fraThanks");
  frame->setFrameShape(QFrame::Box);
  auto* frameLayout = new QVBoxLayout(frame);
  auto* frameTitle = new QLabel("Thanks and Props", frame);
  frameLayout->addWidget(frameTitle);
  // This frame has no layout, so the label inside it can be moved freely; Qt cuts a child at its
  // parent's edges, which makes the frame the window the credits pass through.
  clip_ = new QFrame(frame);
  clip_->setMinimumHeight(ToPixels(1600));
  frameLayout->addWidget(clip_);
  credits_ = new QLabel(clip_);
  credits_->setObjectName("lblCredits");
  credits_->setFocusPolicy(Qt::NoFocus);
  // The credits scroll through their clipping area: cut by design.
  MarkClippedByDesign(credits_);
  credits_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  credits_->setText(
      "Quillstone\n\nto every system operator who kept a world running\n\n"
      "to the builders of the host emulator and of the record-manager replacement, "
      "whose store Quillstone shares\n\nto the players who mapped every room\n\n"
      "and to everyone who sent a bug report");
  layout->addWidget(frame, 1);

  auto* contact = new QLabel("<u>Contact the maintainer</u>", this);
  contact->setObjectName("lblContact");
  contact->setCursor(Qt::PointingHandCursor);
  contact->setAlignment(Qt::AlignCenter);
  // A QLabel has no clicked signal, so eventFilter() watches for the mouse release instead. It
  // finds the label by its object name, which must stay the same in both places.
  contact->installEventFilter(this);
  layout->addWidget(contact);

  auto* close = new QPushButton("&Close", this);
  close->setObjectName("cmdClose");
  connect(close, &QPushButton::clicked, this, [this] {
    // With a parent, closing only this widget would leave the parent open around an empty space,
    // so the parent is closed instead.
    if (parentWidget() != nullptr) parentWidget()->close();
    else QWidget::close();
  });
  layout->addWidget(close, 0, Qt::AlignHCenter);
  // White on black, whatever palette the platform gives labels.
  for (QLabel* label : findChildren<QLabel*>()) label->setPalette(pal);

  // The credits are 51 lines high and scroll up every 90 ms by 25 twips.
  credits_->setWordWrap(true);
  // The height is fixed however few lines the text fills, so the blank rest scrolls past before
  // the credits come round again. The width is only a start: scrollCredits() fits it to the frame.
  credits_->setFixedSize(ToPixels(5500), credits_->fontMetrics().height() * 51);
  credits_->move(0, 0);
  connect(&timer_, &QTimer::timeout, this, &AboutWindow::scrollCredits);
  timer_.start(90);
}

bool AboutWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched->objectName() == "lblContact" && event->type() == QEvent::MouseButtonRelease) {
    QDesktopServices::openUrl(QUrl("mailto:" + ContactAddress() + "?subject=Quillstone"));
    // Returning true ends the event here; everything else goes on to the base class.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void AboutWindow::scrollCredits() {
  if (credits_->width() != clip_->width()) credits_->setFixedWidth(clip_->width());
  // The label starts over just below the frame once its bottom edge has passed the top. With a
  // label 816 pixels high and a frame of 120, y = -816 still moves on, and y = -817 jumps to 120.
  if (credits_->y() + credits_->height() < 0) {
    credits_->move(credits_->x(), clip_->height());
  } else {
    // At least one pixel is taken off, since a distance that converted to 0 would stop the
    // scrolling.
    credits_->move(credits_->x(), credits_->y() - std::max(1, ToPixels(25)));
  }
}

SplashWindow::SplashWindow(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint) {
  setObjectName("frmSplash");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  pal.setColor(QPalette::WindowText, QColor(220, 190, 120));
  setPalette(pal);
  setCursor(Qt::WaitCursor);
  // Mouse events pass through the splash to whatever lies beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* layout = new QVBoxLayout(this);
  auto* product = new QLabel(QApplication::applicationName(), this);
  product->setObjectName("lblProductName");
  QFont big("Arial", 28);
  big.setBold(true);
  product->setFont(big);
  product->setAlignment(Qt::AlignCenter);
  auto* version = new QLabel("v" + VersionText() + " BETA", this);
  version->setObjectName("lblVersion");
  version->setAlignment(Qt::AlignCenter);
  auto* loading = new QLabel("Loading ...", this);
  loading->setObjectName("lblLoading");
  loading->setAlignment(Qt::AlignCenter);
  // The labels carry the colours themselves: a platform's own palette for
  // labels must not turn them black on the black splash.
  for (QLabel* label : {product, version, loading}) label->setPalette(pal);
  layout->addStretch();
  layout->addWidget(product);
  layout->addWidget(version);
  layout->addStretch();
  layout->addWidget(loading);
  // The larger of the planned size and the layout's minimum is taken in each direction, so wide
  // fonts do not cut the labels. This comes last because the minimum depends on the labels added
  // above.
  setFixedSize(QSize(ToPixels(5490), ToPixels(4365)).expandedTo(minimumSizeHint()));
}

ProgressWindow::ProgressWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("frmProgress");
  setWindowTitle("Compiling Update File");
  setCursor(Qt::WaitCursor);
  auto* layout = new QVBoxLayout(this);
  caption_ = new QLabel("Compiling Update File...", this);
  caption_->setObjectName("lblCaption");
  QFont font("Arial", 15);
  font.setBold(true);
  // The QFont constructor takes whole points only; this replaces its 15 with the fractional size.
  font.setPointSizeF(15.75);
  caption_->setFont(font);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  // Cancel beside the bar, so that the window keeps its height.
  cancel_ = new CancelButton(this);
  // Closed as the shell closes it, so that the next job opens a new one.
  connect(cancel_, &CancelButton::closeClicked, this, [this] {
    if (Shell* shell = ShellOf(this)) {
      shell->CloseProgress();
    } else {
      close();
    }
  });
  auto* barRow = new QHBoxLayout();
  barRow->addWidget(bar_, 1);
  barRow->addWidget(cancel_);
  panels_ = new StatusPanels(this);
  layout->addWidget(caption_);
  layout->addLayout(barRow);
  layout->addWidget(panels_);
  DeclareWindow(this, WindowFrame::FixedNoClose, 6360, 1785);
}

void ProgressWindow::Start(bool cancellable) {
  // Visibility and button state are both set on each call, so a window started again does not keep
  // the previous job's choice.
  cancel_->setVisible(cancellable);
  if (cancellable) {
    cancel_->Arm();
  } else {
    cancel_->Finish();
  }
}

void ProgressWindow::setTitle(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
  // The parent's title is kept equal to this one's. The large text inside the window is separate
  // and changes through setLabel().
  if (parentWidget() != nullptr) parentWidget()->setWindowTitle(windowTitle());
}
void ProgressWindow::setLabel(const std::string& text) { caption_->setText(QString::fromStdString(text)); }
// QProgressBar ignores values outside its range, so without the clamp 130 would leave the bar
// where it was instead of filling it.
void ProgressWindow::setValue(int percent) { bar_->setValue(std::clamp(percent, 0, 100)); }
void ProgressWindow::setPanel(int panel, const std::string& text) {
  panels_->setPanel(panel, text);
}

}  // namespace qst::gui
