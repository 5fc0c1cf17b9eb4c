// The main window's operations: the frame around the panel, its close request, showing,
// activation, and the panel's controls telling the program what the user did.
#include <cstdint>
#include <vector>

#include "platform/wx/wx_controls_from_template.h"
#include "platform/wx/wx_scroll_bar_input.h"
#include "platform/wx/wx_state.h"
#include "resources/dialog_template.h"
#include "resources/panel_template.h"
#include "resources/program_icon.h"

namespace {

void sendClicked(int id) {
  PanelEvent event;
  event.kind = PanelEventKind::Clicked;
  event.id = id;
  deliverPanelEvent(event);
}

void bindControl(wxWindow* window, const DialogItem& item) {
  const int id = item.id;
  switch (item.kind) {
    case ControlKind::PushButton:
      window->Bind(wxEVT_BUTTON, [id](wxCommandEvent&) { sendClicked(id); });
      break;
    case ControlKind::CheckBox:
      window->Bind(wxEVT_CHECKBOX, [id](wxCommandEvent&) { sendClicked(id); });
      break;
    case ControlKind::RadioButton:
      window->Bind(wxEVT_RADIOBUTTON, [id](wxCommandEvent&) { sendClicked(id); });
      break;
    case ControlKind::Edit:
      window->Bind(wxEVT_TEXT, [id](wxCommandEvent&) {
        PanelEvent event;
        event.kind = PanelEventKind::TextChanged;
        event.id = id;
        deliverPanelEvent(event);
      });
      break;
    case ControlKind::ScrollBar:
      bindScrollBarInput(static_cast<wxScrollBar*>(window), id);
      break;
    default:
      break;
  }
}

// Presses anywhere over the panel, labels and controls included, reach the program with
// the cursor measured from the preview's outer corner.
void bindPresses(wxWindow* window) {
  auto press = [](MouseButton button) {
    return [button](wxMouseEvent& event) {
      event.Skip();
      WxState& s = wxState();
      if (!s.preview) return;
      // The second press of a double click comes as a double click, and over some controls
      // also as a press of its own, both with its time: it is one press.
      LastPress& last = s.lastPress;
      if (last.heard && last.time == event.GetTimestamp() && last.button == button) return;
      last = {true, event.GetTimestamp(), button};
      // GetScreenPosition() would give the corner inside the border.
      const wxPoint outerCorner = s.preview->GetParent()->ClientToScreen(s.preview->GetPosition());
      const wxPoint at = wxGetMousePosition() - outerCorner;
      PanelEvent pressEvent;
      pressEvent.kind = PanelEventKind::MousePress;
      pressEvent.button = button;
      pressEvent.x = at.x;
      pressEvent.y = at.y;
      deliverPanelEvent(pressEvent);
    };
  };
  window->Bind(wxEVT_LEFT_DOWN, press(MouseButton::Left));
  window->Bind(wxEVT_RIGHT_DOWN, press(MouseButton::Right));
  window->Bind(wxEVT_MIDDLE_DOWN, press(MouseButton::Middle));
  window->Bind(wxEVT_LEFT_DCLICK, press(MouseButton::Left));
  window->Bind(wxEVT_RIGHT_DCLICK, press(MouseButton::Right));
  window->Bind(wxEVT_MIDDLE_DCLICK, press(MouseButton::Middle));
}

wxIcon programIcon() {
  constexpr int kSide = 32;
  std::vector<std::uint8_t> rgba(kSide * kSide * 4);
  drawProgramIcon(kSide, rgba.data());
  wxImage image(kSide, kSide);
  image.InitAlpha();
  for (int i = 0; i < kSide * kSide; ++i) {
    image.SetRGB(i % kSide, i / kSide, rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]);
    image.SetAlpha(i % kSide, i / kSide, rgba[i * 4 + 3]);
  }
  wxIcon icon;
  icon.CopyFromBitmap(wxBitmap(image));
  return icon;
}

}  // namespace

bool platformCreateMainWindow(const char* title, const DialogTemplate& panel) {
  WxState& s = wxState();
  s.frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition, wxDefaultSize,
                        wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
  if (!s.frame) return false;
  s.frame->SetIcon(programIcon());
  s.frame->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
    // The program ends through its own close handling; the frame goes with the program.
    if (event.CanVeto()) event.Veto();
    if (wxState().handlers.closeRequested) wxState().handlers.closeRequested();
  });

  if (!buildPanelFromTemplate(s.frame, panel)) return false;
  bindPresses(s.panel);
  for (std::size_t i = 0; i < s.itemWindows.size(); ++i) {
    const DialogItem& item = panel.items[i];
    if (item.id >= 0) bindControl(s.itemWindows[i], item);
    bindPresses(s.itemWindows[i]);
  }

  s.frame->SetClientSize(s.panel->GetSize());
  const wxSize screen = wxGetDisplaySize();
  const wxSize outer = s.frame->GetSize();
  s.frame->SetPosition(wxPoint((screen.x - outer.x) / 2, (screen.y - outer.y) / 2));
  return true;
}

void platformShowMainWindow() {
  if (wxState().frame) wxState().frame->Show();
}

void platformDestroyPanel() {
  WxState& s = wxState();
  s.controls.clear();
  s.itemWindows.clear();
  s.preview = nullptr;
  if (s.panel) s.panel->Destroy();
  s.panel = nullptr;
}

bool platformMainWindowActive() { return wxState().frame && wxState().frame->IsActive(); }

void platformActivateMainWindow() {
  if (wxState().frame) wxState().frame->Raise();
}
