// Buttons and labels as every window makes them.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <functional>

namespace qst::gui {

// A push button named `name` that Enter in a box of its window does not
// press (only a click, Space or its access key does).
QPushButton* NewButton(QWidget* parent, const QString& name, const QString& caption);
// The same, running `clicked` when pressed.
QPushButton* NewButton(QWidget* parent, const QString& name, const QString& caption,
                       const std::function<void()>& clicked);
// A label whose access key moves the focus to `to`.
QLabel* BuddyLabel(QWidget* parent, const QString& text, QWidget* to);

}  // namespace qst::gui
