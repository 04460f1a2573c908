// Every window of the program, and every page of each, opened one after the
// other on the main window as an operator would open them: the pictures of
// scripts/screenshots and the check that every control shows its whole text
// both walk this one tour, so a window added to the program joins both.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace qst::gui {

class MainWindow;

// Called once per stop with a name for it ("frmClass-General") and the
// window as the operator sees it (frame and title bar included). The window
// is open and laid out while the call runs.
using TourVisit = std::function<void(const QString& name, QWidget* window)>;

// The main window, every window the main window can open (each page of its
// tab controls and page stacks in turn), the progress window, the splash,
// and the boxes the prompter shows (a question and an input box).
void TourEveryWindow(MainWindow& main, const TourVisit& visit);

// The pages of `window` one after the other: each page of each tab control
// and page stack inside it is made current (with the pages that hold it) and
// `visit` runs with "<name>-<page caption>"; a window without pages is
// visited once under `name`.
void TourPages(const QString& name, QWidget* window, const TourVisit& visit);

}  // namespace qst::gui
