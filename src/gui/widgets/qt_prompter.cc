#include "gui/widgets/qt_prompter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "gui/widgets/window_look.h"

namespace qst::gui {
namespace {

QString Title(const std::string& title) {
  return title.empty() ? QCoreApplication::applicationName() : QString::fromStdString(title);
}

QMessageBox::Icon IconOf(core::Icon icon) {
  switch (icon) {
    case core::Icon::Information: return QMessageBox::Information;
    case core::Icon::Exclamation: return QMessageBox::Warning;
    case core::Icon::Critical: return QMessageBox::Critical;
    case core::Icon::Question: return QMessageBox::Question;
    case core::Icon::None: break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButton ButtonOf(core::Answer a) {
  switch (a) {
    case core::Answer::Yes: return QMessageBox::Yes;
    case core::Answer::No: return QMessageBox::No;
    case core::Answer::Cancel: return QMessageBox::Cancel;
    case core::Answer::Ok: break;
  }
  return QMessageBox::Ok;
}

}  // namespace

namespace {

// A text that no message box should lay out: more lines than a box shows
// at a glance, or more characters than it lays out quickly.
constexpr qsizetype kMostLines = 25;
constexpr qsizetype kMostCharacters = 3000;

bool ClearlyLong(const QString& text) {
  return text.size() > kMostCharacters || text.count('\n') + 1 > kMostLines;
}

// The free area of the screen the box shows on.
QRect ScreenArea(QWidget* parent) {
  QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

ScrollingMessageBox::ScrollingMessageBox(const QString& text, const QString& title,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton preferred, QMessageBox::Icon icon,
                                         QWidget* parent)
    : QDialog(parent), buttons_(buttons) {
  setObjectName("dlgLongMessage");
  setWindowTitle(title);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout();
  if (icon != QMessageBox::NoIcon) {
    auto* picture = new QLabel(this);
    picture->setObjectName("lblIcon");
    QStyle::StandardPixmap which = QStyle::SP_MessageBoxInformation;
    if (icon == QMessageBox::Warning) which = QStyle::SP_MessageBoxWarning;
    if (icon == QMessageBox::Critical) which = QStyle::SP_MessageBoxCritical;
    if (icon == QMessageBox::Question) which = QStyle::SP_MessageBoxQuestion;
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    picture->setPixmap(style()->standardIcon(which, nullptr, this).pixmap(side, side));
    picture->setAlignment(Qt::AlignTop);
    row->addWidget(picture, 0, Qt::AlignTop);
  }
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("txtMessage");
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Line ends as the operator's texts have them (CR LF) are plain breaks here.
  QString lines = text;
  lines.replace("\r\n", "\n");
  lines.replace('\r', '\n');
  text_->setPlainText(lines);
  row->addWidget(text_, 1);
  layout->addLayout(row, 1);
  auto* box = new QDialogButtonBox(this);
  for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel}) {
    if (!buttons.testFlag(b)) continue;
    QPushButton* button = box->addButton(static_cast<QDialogButtonBox::StandardButton>(b));
    if (b == preferred) {
      button->setDefault(true);
      button->setFocus();
    }
  }
  connect(box, &QDialogButtonBox::clicked, this, [this, box](QAbstractButton* button) {
    done(static_cast<int>(box->standardButton(button)));
  });
  layout->addWidget(box);

  // About 80 characters wide and 30 lines high, and never more than most of
  // the screen's free area: the text scrolls inside.
  const QRect area = ScreenArea(parent);
  const QFontMetrics metrics(text_->font());
  const int wide = std::min(metrics.horizontalAdvance(QString(80, QChar('x'))) + 40, area.width() * 4 / 5);
  const int high = std::min(metrics.lineSpacing() * 30 + 20, area.height() * 3 / 5);
  text_->setMinimumSize(std::min(wide, metrics.horizontalAdvance(QString(30, QChar('x')))),
                        std::min(high, metrics.lineSpacing() * 6));
  resize(QSize(wide, high) + QSize(80, box->sizeHint().height() + 40));
  resize(size().boundedTo(area.size() * 9 / 10));
  // As wide as its title needs, as far as the screen allows.
  setMinimumWidth(std::min(TitleBarWidth(title), area.width() * 9 / 10));
}

void ScrollingMessageBox::reject() {
  if (buttons_.testFlag(QMessageBox::Cancel)) {
    done(QMessageBox::Cancel);
  } else if (buttons_.testFlag(QMessageBox::No)) {
    done(QMessageBox::No);
  } else {
    done(QMessageBox::Ok);
  }
}

QDialog* BuildMessageBox(const std::string& text, const std::string& title, core::Buttons buttons,
                         core::Answer preferred, core::Icon icon, QWidget* parent) {
  QMessageBox::StandardButtons set = QMessageBox::Ok;
  switch (buttons) {
    case core::Buttons::Ok: set = QMessageBox::Ok; break;
    case core::Buttons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
    case core::Buttons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case core::Buttons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
  }
  const QString words = QString::fromStdString(text);
  if (!ClearlyLong(words)) {
    auto* box = new QMessageBox(IconOf(icon), Title(title), words, set, parent);
    box->setDefaultButton(ButtonOf(preferred));
    // A message box sizes itself from its layout whenever it shows: a
    // spacer under everything keeps it as wide as its title needs.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
      grid->addItem(new QSpacerItem(TitleBarWidth(box->windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                    grid->rowCount(), 0, 1, grid->columnCount());
    }
    // A text of few lines can still make a box too large for the screen
    // (a long line that does not wrap): it goes to the scrolling box too.
    const QSize free = ScreenArea(parent).size() * 9 / 10;
    const QSize needed = box->sizeHint();
    if (needed.width() <= free.width() && needed.height() <= free.height()) return box;
    delete box;
  }
  return new ScrollingMessageBox(words, Title(title), set, ButtonOf(preferred), IconOf(icon), parent);
}

QInputDialog* BuildInputBox(const std::string& prompt, const std::string& title, const std::string& proposed,
                            QWidget* parent) {
  auto* box = new QInputDialog(parent);
  box->setWindowTitle(Title(title));
  box->setLabelText(QString::fromStdString(prompt));
  box->setTextValue(QString::fromStdString(proposed));
  box->setInputMode(QInputDialog::TextInput);
  // As wide as its title needs: the dialog sizes itself from its layout
  // when it shows, and its prompt spans the layout.
  if (auto* label = box->findChild<QLabel*>()) label->setMinimumWidth(TitleBarWidth(box->windowTitle()));
  return box;
}

void QtPrompter::message(const std::string& text, core::Icon icon, const std::string& title) {
  std::unique_ptr<QDialog> box(BuildMessageBox(text, title, core::Buttons::Ok, core::Answer::Ok, icon, parent_));
  box->exec();
}

core::Answer QtPrompter::ask(const std::string& text, const std::string& title, core::Buttons buttons,
                             core::Answer preferred, core::Icon icon) {
  std::unique_ptr<QDialog> box(BuildMessageBox(text, title, buttons, preferred, icon, parent_));
  switch (box->exec()) {
    case QMessageBox::Yes: return core::Answer::Yes;
    case QMessageBox::No: return core::Answer::No;
    case QMessageBox::Cancel: return core::Answer::Cancel;
    default: return core::Answer::Ok;
  }
}

std::optional<std::string> QtPrompter::input(const std::string& prompt, const std::string& title,
                                             const std::string& proposed) {
  std::unique_ptr<QInputDialog> box(BuildInputBox(prompt, title, proposed, parent_));
  if (box->exec() != QDialog::Accepted) return std::nullopt;
  return box->textValue().toStdString();
}

void ThrottledPump::pump() {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (last_ >= 0 && now - last_ < 16) return;
  last_ = now;
  QCoreApplication::processEvents();
}

}  // namespace qst::gui
