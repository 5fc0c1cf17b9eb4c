// The preview control: the 512 x 512 surface painted through cairo, 1:1.
#include <cairo.h>

#include "platform/wx/wx_scroll_bar_input.h"
#include "platform/wx/wx_state.h"
#include "resources/panel_template.h"
#include "resources/preview_bitmap.h"

// Holds no pixels of its own: each paint reads the shared surface in the state, so a change to the
// surface shows only after a repaint.
class PreviewView : public wxWindow {
 public:
  PreviewView(wxWindow* parent, const wxPoint& position)
      : wxWindow(parent, wxID_ANY, position, wxDefaultSize, wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE) {
    // The toolkit then leaves the background alone, and onPaint has to cover the whole client
    // area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetClientSize(kSurfaceSide, kSurfaceSide);
    SetMinClientSize(wxSize(kSurfaceSide, kSurfaceSide));
    Bind(wxEVT_PAINT, &PreviewView::onPaint, this);
    Bind(wxEVT_MOUSEWHEEL, &PreviewView::onWheel, this);
  }

 private:
  void onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    auto* cr = static_cast<cairo_t*>(dc.GetImpl()->GetCairoContext());
    std::vector<std::uint32_t>& surface = wxState().surface;
    if (cr == nullptr || surface.empty()) return;
    // Cairo borrows these pixels without copying them, so the vector must not be resized while the
    // image lives. Rows are packed at four bytes a pixel, and RGB24 ignores the top byte.
    cairo_surface_t* image =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(surface.data()), CAIRO_FORMAT_RGB24,
                                            kSurfaceSide, kSurfaceSide, kSurfaceSide * 4);
    cairo_save(cr);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
  }

  // The bars have no arrow buttons on this toolkit; the wheel reaches their line steps.
  // A sideways wheel, or the wheel with Shift held, steps the horizontal bar.
  void onWheel(wxMouseEvent& event) {
    const bool horizontal = event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL || event.ShiftDown();
    sendWheelAsLines(event, horizontal ? kHorizontalBar : kVerticalBar);
  }
};

wxWindow* createPreviewView(wxWindow* parent, const wxPoint& position) {
  // Filled before the window exists, so its first paint finds pixels. The side used here must
  // equal kSurfaceSide, by which onPaint reads.
  wxState().surface.assign(static_cast<std::size_t>(kPreviewBitmapSide) * kPreviewBitmapSide, kPreviewBitmapColour);
  auto* view = new PreviewView(parent, position);
  wxState().preview = view;
  return view;
}

void refreshPreview() {
  if (!wxState().preview) return;
  wxState().preview->Refresh(false);
  // Refresh only marks the window as stale; Update paints it now, without waiting for the event
  // loop.
  wxState().preview->Update();
}

namespace {

std::uint32_t widen16(std::uint32_t v) {
  // Repeating the top three bits below spreads 0..31 over 0..255: 31 becomes 248 | 7 = 255, and 16
  // becomes 128 | 4 = 132.
  auto channel = [](std::uint32_t c) { return (c << 3) | (c >> 2); };
  return (channel((v >> 10) & 31) << 16) | (channel((v >> 5) & 31) << 8) | channel(v & 31);
}
std::uint32_t narrow32(std::uint32_t v) {
  // Dropping the low three bits undoes widen16 exactly: 132 >> 3 is 16 again. Other 32-bit colours
  // lose those bits.
  return (((v >> 16) & 0xFF) >> 3) << 10 | (((v >> 8) & 0xFF) >> 3) << 5 | ((v & 0xFF) >> 3);
}

}  // namespace

// The caller's buffer needs room for one value per surface pixel, in surface order; a depth other
// than 16 is handled as 32.
void platformReadSurface(void* pixels, int bitsPerPixel) {
  const std::vector<std::uint32_t>& surface = wxState().surface;
  for (std::size_t i = 0; i < surface.size(); ++i) {
    if (bitsPerPixel == 16) {
      static_cast<std::uint16_t*>(pixels)[i] = static_cast<std::uint16_t>(narrow32(surface[i]));
    } else {
      static_cast<std::uint32_t*>(pixels)[i] = surface[i];
    }
  }
}

void platformWriteSurface(const void* pixels, int bitsPerPixel) {
  std::vector<std::uint32_t>& surface = wxState().surface;
  for (std::size_t i = 0; i < surface.size(); ++i) {
    // The fourth byte means nothing to the display (the selection frame sets it).
    surface[i] = bitsPerPixel == 16 ? widen16(static_cast<const std::uint16_t*>(pixels)[i])
                                    : static_cast<const std::uint32_t*>(pixels)[i] & 0x00FFFFFFu;
  }
  refreshPreview();
}
