// Modal dialogs that give way to a request to close the main window.
#pragma once

#include <wx/dialog.h>

// Shows `dialog` modally and returns its answer. A request to close the main window while
// it is open puts it away with `answerOnClose`; the program then ends at its next turn.
// While such a request waits to be carried out, no dialog is shown: the answer is
// `answerOnClose` at once.
int showModalGivingWayToClose(wxDialog& dialog, int answerOnClose);

// Carries out a close request that came while a dialog was open: true when there was one.
bool runPendingCloseRequest();
