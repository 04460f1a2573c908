// The texts of the five help windows.
#pragma once

#include <QString>

namespace qst::gui {

QString GeneralHelpText();
QString MessagesHelpText();
QString MonstersHelpText();
QString RoomsHelpText();
QString TextblockTutorialText();

}  // namespace qst::gui
