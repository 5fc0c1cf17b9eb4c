// The file-open chooser and the two message boxes.
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

// The generic message box's header builds on wx/msgdlg.h.
#include <wx/generic/msgdlgg.h>

#include <cstring>
#include <string>

#include "platform/wx/wx_modal_dialog.h"
#include "platform/wx/wx_state.h"

namespace {

// "description\0pattern\0...\0" becomes "description|pattern|...".
wxString wildcardFrom(const char* filter) {
  wxString wildcard;
  // Each step passes one string and its terminator, and an empty string ends the walk, so the list
  // needs an extra null at its end: "Text\0*.txt\0\0" gives "Text|*.txt".
  for (const char* p = filter; *p; p += std::strlen(p) + 1) {
    if (!wildcard.empty()) wildcard += "|";
    wildcard += wxString::FromUTF8(p);
  }
  // An empty filter lists every file.
  return wildcard.empty() ? wxString("*") : wildcard;
}

// Copies text into a 512-byte result; false when it would not fit whole (a cut path would
// name another file).
bool fitResult(char (&destination)[512], const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  const std::size_t n = std::strlen(utf8.data());
  // The limit counts UTF-8 bytes, not characters: 511 fit beside the terminator, 512 are refused.
  if (n > sizeof destination - 1) return false;
  std::memcpy(destination, utf8.data(), n + 1);
  return true;
}

}  // namespace

bool platformChooseFile(const FileChooserRequest& request, FileChoice& choice) {
  const wxFileName initial(wxString::FromUTF8(request.initialName));
  wxFileDialog dialog(nullptr, wxString::FromUTF8(request.title), initial.GetPath(), initial.GetFullName(),
                      wildcardFrom(request.filter), wxFD_OPEN);
  dialog.SetFilterIndex(0);
  // A request to close the main window counts as Cancel here.
  if (showModalGivingWayToClose(dialog, wxID_CANCEL) != wxID_OK) return false;
  const wxFileName chosen(dialog.GetPath());
  // GetPath() of a wxFileName is the folder part, so this checks the folder and not the file
  // itself.
  if (!wxFileName::DirExists(chosen.GetPath())) return false;
  FileChoice result;
  if (!fitResult(result.fullPath, dialog.GetPath()) || !fitResult(result.fileName, dialog.GetFilename())) {
    return false;
  }
  // Written only once both names fit, so the caller's choice is untouched whenever the answer is
  // false.
  choice = result;
  return true;
}

void platformStopMessage(const char* title, const char* text) {
  wxGenericMessageDialog box(wxState().frame, wxString::FromUTF8(text), wxString::FromUTF8(title), wxOK | wxICON_STOP);
  showModalGivingWayToClose(box, wxID_OK);
}

bool platformAskYesNo(const char* title, const char* text) {
  wxGenericMessageDialog box(wxState().frame, wxString::FromUTF8(text), wxString::FromUTF8(title),
                             wxYES_NO | wxICON_QUESTION);
  // Escape then answers No, the same answer a request to close the main window gives below.
  box.SetEscapeId(wxID_NO);
  return showModalGivingWayToClose(box, wxID_NO) == wxID_YES;
}
