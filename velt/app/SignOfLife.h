// A small window of velt's own, shown from the start until the dialog: that the card's firmware
// is being updated, that the PC must not be restarted or turned off, and how far the work is.
// The work runs on the dialog's thread before the dialog is shown, so without it the screen
// stays empty for as long as the flashes take; the window has a thread of its own, so that it
// keeps answering while the work blocks.
#pragma once

namespace sign_of_life {

void vOpen();
// One step of the start-up, counted from 1.
void vStartUpStep(int nStep, int nSteps);
// The firmware going into one controller, counted from 1.
void vWriting(int nController, int nControllers);
void vCheckingControllers();
// Before the dialog is shown; nothing when it is not open.
void vClose();

}  // namespace sign_of_life
