// Controls by id: texts, marks, enabling, scroll bars.
#include <cstring>

#include "platform/wx/wx_state.h"
#include "resources/dialog_template.h"

WxState& wxState() {
  static WxState state;
  return state;
}

// Null for an id without a registered control, so each function below tests the result before
// using it.
WxControl* controlById(int id) {
  auto found = wxState().controls.find(id);
  return found == wxState().controls.end() ? nullptr : &found->second;
}

void deliverPanelEvent(const PanelEvent& event) {
  WxState& s = wxState();
  if (s.panel && s.handlers.panelEvent) s.handlers.panelEvent(event);
}

void platformSetHandlers(const PlatformHandlers& handlers) { wxState().handlers = handlers; }

void platformGetText(int id, char* buffer, int size) {
  if (size <= 0) return;
  // Terminated before the lookup, so an unknown id reads as an empty string.
  buffer[0] = '\0';
  WxControl* c = controlById(id);
  if (!c) return;
  wxString text;
  if (c->kind == static_cast<int>(ControlKind::Edit)) {
    text = static_cast<wxTextCtrl*>(c->window)->GetValue();
  } else if (auto* label = dynamic_cast<wxStaticText*>(c->window)) {
    // Undoes the escaping done by SetLabelText: a label set as A&B is stored as A&&B and reads
    // back as A&B.
    text = label->GetLabelText();
  } else {
    text = c->window->GetLabel();
  }
  const wxScopedCharBuffer utf8 = text.utf8_str();
  std::size_t n = std::strlen(utf8.data());
  if (n > static_cast<std::size_t>(size - 1)) n = static_cast<std::size_t>(size - 1);
  std::memcpy(buffer, utf8.data(), n);
  buffer[n] = '\0';
}

void platformSetText(int id, const char* text) {
  WxControl* c = controlById(id);
  if (!c) return;
  wxString value = wxString::FromUTF8(text);
  // FromUTF8 gives an empty string for invalid bytes, so an empty result from non-empty input
  // means the bytes are taken one by one as characters.
  if (value.empty() && *text != '\0') value = wxString::From8BitData(text);  // not UTF-8
  if (c->kind == static_cast<int>(ControlKind::Edit)) {
    static_cast<wxTextCtrl*>(c->window)->SetValue(value);  // notifies, as the program expects
  } else if (auto* label = dynamic_cast<wxStaticText*>(c->window)) {
    label->SetLabelText(value);  // as it is: an & in a file name marks no mnemonic
  } else {
    c->window->SetLabel(value);
  }
}

bool platformIsChecked(int id) {
  WxControl* c = controlById(id);
  if (!c) return false;
  if (c->kind == static_cast<int>(ControlKind::CheckBox)) return static_cast<wxCheckBox*>(c->window)->GetValue();
  if (c->kind == static_cast<int>(ControlKind::RadioButton)) return static_cast<wxRadioButton*>(c->window)->GetValue();
  return false;
}

void platformSetChecked(int id, bool checked) {
  WxControl* c = controlById(id);
  if (!c) return;
  if (c->kind == static_cast<int>(ControlKind::CheckBox)) static_cast<wxCheckBox*>(c->window)->SetValue(checked);
  // A radio button can only be cleared by selecting another of its group.
  if (c->kind == static_cast<int>(ControlKind::RadioButton) && checked) {
    static_cast<wxRadioButton*>(c->window)->SetValue(true);
  }
}

void platformEnable(int id, bool enabled) {
  if (WxControl* c = controlById(id)) c->window->Enable(enabled);
}

void platformControlSize(int id, int& width, int& height) {
  width = height = 0;
  if (WxControl* c = controlById(id)) {
    const wxSize size = c->window->GetSize();
    width = size.x;
    height = size.y;
  }
}

namespace {

// Clamps the stored position, then passes it to the bar, which counts from 0 whatever min is. With
// min 10, max 109 and page 20 the range is 100 and the highest position 90, so 95 becomes 90 and
// the bar gets 80.
void showScroll(WxControl& c) {
  ScrollState& s = c.scroll;
  const int range = s.max - s.min + 1;
  // When the page exceeds the range, max - page + 1 falls below min and min wins: 0 to 9 with page
  // 20 gives 0, not -10.
  int highest = std::max(s.min, s.max - s.page + 1);
  s.position = std::min(std::max(s.position, s.min), highest);
  auto* bar = static_cast<wxScrollBar*>(c.window);
  if (range <= s.page) {
    bar->SetScrollbar(0, 1, 1, 1);
    bar->Enable(false);
  } else {
    bar->SetScrollbar(s.position - s.min, std::max(s.page, 1), range, std::max(s.page, 1));
    bar->Enable(true);
  }
}

}  // namespace

void platformSetScrollRange(int id, int min, int max, int page) {
  WxControl* c = controlById(id);
  if (!c || c->kind != static_cast<int>(ControlKind::ScrollBar)) return;
  c->scroll.min = min;
  c->scroll.max = max;
  c->scroll.page = page;
  // A position kept from the old range is clamped again: 80 becomes 30 when the range shrinks to 0
  // to 49 with page 20.
  showScroll(*c);
}

// The clamped value replaces the requested one, so a wider range must be set before a position
// that needs it.
void platformSetScrollPosition(int id, int position) {
  WxControl* c = controlById(id);
  if (!c || c->kind != static_cast<int>(ControlKind::ScrollBar)) return;
  c->scroll.position = position;
  showScroll(*c);
}
