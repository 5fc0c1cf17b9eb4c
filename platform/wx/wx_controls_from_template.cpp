// The control panel built from its dialog template: dialog units mapped with the classic
// 8-point factors, so the controls keep their places around the 1:1 preview; the font is the
// largest at which every text fits.
#include "platform/wx/wx_controls_from_template.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>

#include <wx/valtext.h>

#include "platform/wx/wx_accessible_text.h"
#include "platform/wx/wx_state.h"
#include "resources/dialog_template.h"
#include "resources/panel_template.h"

namespace {

// The most characters a field holds: the longest text the program reads from one.
constexpr unsigned long kFieldCharacters = 511;

// Dialog units to pixels with the base units of the template's 8-point font (6 x 13).
int unitsToPixelsX(int units) { return (units * 6 + 2) / 4; }
int unitsToPixelsY(int units) { return (units * 13 + 4) / 8; }

// GTK's natural paddings are for larger controls than the template's; these keep text
// inside 15-unit-high fields and buttons.
const char* kCompactCss =
    "entry { min-height: 0; padding: 0 3px; }"
    "button { min-height: 0; min-width: 0; padding: 0 2px; }"
    "checkbutton, radiobutton { min-height: 0; padding: 0; }"
    "check, radio { min-width: 12px; min-height: 12px; margin: 0 3px 0 0; }";

void makeCompact(wxWindow* window) {
  static GtkCssProvider* provider = [] {
    GtkCssProvider* p = gtk_css_provider_new();
    gtk_css_provider_load_from_data(p, kCompactCss, -1, nullptr);
    return p;
  }();
  auto* widget = static_cast<GtkWidget*>(window->GetHandle());
  if (widget == nullptr) return;
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A centred text in a sunken frame (the toolkit draws no border on plain labels).
class SunkenLabelView : public wxWindow {
 public:
  SunkenLabelView(wxWindow* parent, const wxPoint& position, const wxSize& size)
      : wxWindow(parent, wxID_ANY, position, size, wxBORDER_NONE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      const wxSize s = GetClientSize();
      dc.SetBrush(wxBrush(GetParent()->GetBackgroundColour()));
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.DrawRectangle(0, 0, s.x, s.y);
      dc.SetPen(wxPen(wxColour(128, 128, 128)));
      dc.DrawLine(0, 0, s.x - 1, 0);
      dc.DrawLine(0, 0, 0, s.y - 1);
      dc.SetPen(wxPen(wxColour(255, 255, 255)));
      dc.DrawLine(0, s.y - 1, s.x, s.y - 1);
      dc.DrawLine(s.x - 1, 0, s.x - 1, s.y);
      dc.SetFont(GetFont());
      dc.SetTextForeground(GetForegroundColour());
      const wxSize t = dc.GetTextExtent(GetLabel());
      dc.DrawText(GetLabel(), (s.x - t.x) / 2, (s.y - t.y) / 2);
    });
  }
  void SetLabel(const wxString& label) override {
    wxWindow::SetLabel(label);
    setAccessibleText(this, label);
    Refresh();
  }
};

// The caption breaks into centred lines at the button's width; its text stays as it is,
// so assistive technology reads it as one sentence.
void wrapButtonCaption(wxWindow* button) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(static_cast<GtkWidget*>(button->GetHandle())));
  if (child == nullptr || !GTK_IS_LABEL(child)) return;
  GtkLabel* label = GTK_LABEL(child);
  gtk_label_set_line_wrap(label, TRUE);
  gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD);
  gtk_label_set_justify(label, GTK_JUSTIFY_CENTER);
}

wxWindow* createItem(wxWindow* parent, const DialogItem& item, const wxPoint& at, const wxSize& size) {
  const wxString text = wxString::FromUTF8(item.text);
  switch (item.kind) {
    case ControlKind::GroupBox:
      return new wxStaticBox(parent, wxID_ANY, text, at, size);
    case ControlKind::Label: {
      if ((item.style & kSunken) != 0) return new SunkenLabelView(parent, at, size);
      long style = wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END;
      if ((item.style & kAlignRight) != 0) style |= wxALIGN_RIGHT;
      if ((item.style & kAlignCentre) != 0) style |= wxALIGN_CENTRE_HORIZONTAL;
      return new wxStaticText(parent, wxID_ANY, text, at, size, style);
    }
    case ControlKind::Edit: {
      long style = (item.style & kAlignCentre) != 0 ? wxTE_CENTRE : 0;
      auto* edit = new wxTextCtrl(parent, wxID_ANY, text, at, size, style);
      if ((item.style & kDigitsOnly) != 0) edit->SetValidator(wxTextValidator(wxFILTER_DIGITS));
      // The program reads at most 511 characters of a field. The toolkit lays the whole text
      // out again on every keystroke, so without a bound each keystroke costs more than the
      // last; a keystroke beyond the bound is refused at once.
      edit->SetMaxLength(kFieldCharacters);
      return edit;
    }
    case ControlKind::PushButton:
      return new wxButton(parent, wxID_ANY, text, at, size);
    case ControlKind::CheckBox:
      return new wxCheckBox(parent, wxID_ANY, text, at, size);
    case ControlKind::RadioButton:
      return new wxRadioButton(parent, wxID_ANY, text, at, size, (item.style & kGroupStart) != 0 ? wxRB_GROUP : 0);
    case ControlKind::Picture:
      return createPreviewView(parent, at);
    case ControlKind::ScrollBar:
      return new wxScrollBar(parent, wxID_ANY, at, size,
                             (item.style & kVertical) != 0 ? wxSB_VERTICAL : wxSB_HORIZONTAL);
  }
  return nullptr;
}

// Whether the item's text fits its rectangle with the current font.
bool textFits(wxWindow* window, const DialogItem& item) {
  const wxSize size = window->GetSize();
  const wxSize text = window->GetTextExtent(wxString::FromUTF8(item.text));
  switch (item.kind) {
    case ControlKind::Label:
      return text.x <= size.x && text.y <= size.y + 2;
    case ControlKind::GroupBox:
      return text.x + 16 <= size.x;
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      window->InvalidateBestSize();
      return window->GetBestSize().x <= size.x && text.y <= size.y + 2;
    case ControlKind::PushButton:
      return (item.style & kMultiLine) != 0 || (text.x + 6 <= size.x && text.y <= size.y);
    default:
      return true;
  }
}

struct PlacedItem {
  const DialogItem* item;
  wxWindow* window;
};

// The largest font size at which every text fits its control.
void fitFont(const std::vector<PlacedItem>& placed) {
  for (double points : {8.0, 7.5, 7.0, 6.5, 6.0}) {
    wxFont font(wxFontInfo(points).FaceName("DejaVu Sans Condensed"));
    if (!font.IsOk()) font = wxFont(wxFontInfo(points).Family(wxFONTFAMILY_SWISS));
    for (const PlacedItem& p : placed) p.window->SetFont(font);
    wxState().frame->SetFont(font);
    bool fits = true;
    for (const PlacedItem& p : placed) fits = fits && textFits(p.window, *p.item);
    if (fits) return;
  }
}

}  // namespace

wxPanel* buildPanelFromTemplate(wxFrame* frame, const DialogTemplate& panel) {
  WxState& s = wxState();
  const wxSize panelSize(unitsToPixelsX(panel.width), unitsToPixelsY(panel.height));
  s.panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), panelSize, wxBORDER_SUNKEN | wxTAB_TRAVERSAL);

  std::vector<PlacedItem> placed;
  wxRect previewRect;
  for (int i = 0; i < panel.itemCount; ++i) {
    const DialogItem& item = panel.items[i];
    wxPoint at(unitsToPixelsX(item.left), unitsToPixelsY(item.top));
    wxSize size(unitsToPixelsX(item.width), unitsToPixelsY(item.height));
    // The scroll bars adjoin the preview, whose size is the picture's, not the template's.
    if (item.kind == ControlKind::ScrollBar && !previewRect.IsEmpty()) {
      if ((item.style & kVertical) != 0) {
        at = wxPoint(previewRect.GetRight() + 1, previewRect.GetTop());
        size = wxSize(size.x, previewRect.GetHeight());
      } else {
        at = wxPoint(previewRect.GetLeft(), previewRect.GetBottom() + 1);
        size = wxSize(previewRect.GetWidth(), size.y);
      }
    }
    wxWindow* window = createItem(s.panel, item, at, size);
    if (!window) return nullptr;
    if (item.kind == ControlKind::Picture) previewRect = window->GetRect();
    if ((item.style & kDisabled) != 0) window->Enable(false);
    makeCompact(window);
    placed.push_back({&item, window});
    if (item.id >= 0) {
      WxControl control;
      control.id = item.id;
      control.window = window;
      control.kind = static_cast<int>(item.kind);
      s.controls[item.id] = control;
    }
  }
  fitFont(placed);
  for (const PlacedItem& p : placed) {
    if (p.item->kind == ControlKind::PushButton && (p.item->style & kMultiLine) != 0) {
      wrapButtonCaption(p.window);
    }
    // Field texts sit in the middle of their boxes; the labels beside them do too.
    if (p.item->kind == ControlKind::Label && (p.item->style & kSunken) == 0) {
      const wxRect r = p.window->GetRect();
      const int textHeight = p.window->GetTextExtent("Ag").y;
      if (textHeight < r.height) {
        p.window->SetSize(r.x, r.y + (r.height - textHeight) / 2, r.width, textHeight);
      }
    }
  }
  s.panelTemplate = &panel;
  s.itemWindows.clear();
  for (const PlacedItem& p : placed) s.itemWindows.push_back(p.window);
  return s.panel;
}

std::vector<int> clippedPanelItems() {
  std::vector<int> clipped;
  const WxState& s = wxState();
  if (!s.panelTemplate) return clipped;
  for (int i = 0; i < s.panelTemplate->itemCount && i < static_cast<int>(s.itemWindows.size()); ++i) {
    if (!textFits(s.itemWindows[i], s.panelTemplate->items[i])) clipped.push_back(i);
  }
  return clipped;
}
