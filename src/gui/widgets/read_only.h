// Boxes that show a value the operator cannot change (a record's key, a name
// found for a number): read-only, and drawn as the platform draws a read-only
// edit box, on the window's background rather than the white of a box that
// takes typing (the background of the frame that holds it).
#pragma once

class QLineEdit;

namespace qst::gui {

void MakeReadOnly(QLineEdit* box);

// Whether `box` is drawn as read-only: its base is the background around it
// (a box coloured on purpose, white on black, is not).
bool DrawnReadOnly(const QLineEdit* box);

}  // namespace qst::gui
