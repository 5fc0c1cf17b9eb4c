// The Deep Zoom pyramid of a result, through libvips (an optional dependency found at build
// time; without it the option says it was not built). libvips reads the result file
// sequentially, so a poster-sized result is never held whole.
#include "cli/deep_zoom.h"

#include <string>

#ifdef QUILTORA_HAVE_VIPS
#include <vips/vips.h>
#endif

bool deepZoomBuilt() {
#ifdef QUILTORA_HAVE_VIPS
  return true;
#else
  return false;
#endif
}

int writeDeepZoom(const CliContext& context, const ComposePlanOptions& plan, const char* result) {
  if (plan.deepZoom.empty()) return kExitSuccess;
#ifdef QUILTORA_HAVE_VIPS
  if (VIPS_INIT("quiltora-cli") != 0)
    return reportError(kExitInputOutput, "--deepzoom: libvips could not start: %s", vips_error_buffer());
  reportLine(context, "Writing Deep Zoom pyramid: %s.dzi", plan.deepZoom.c_str());
  VipsImage* picture = vips_image_new_from_file(result, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  int code = kExitSuccess;
  if (picture == nullptr) {
    code = reportError(kExitInputOutput, "--deepzoom: %s cannot be read by libvips: %s", result, vips_error_buffer());
  } else {
    if (vips_dzsave(picture, plan.deepZoom.c_str(), nullptr) != 0)
      code = reportError(kExitInputOutput, "--deepzoom %s: cannot be written: %s", plan.deepZoom.c_str(),
                         vips_error_buffer());
    g_object_unref(picture);
  }
  vips_error_clear();
  return code;
#else
  (void)context;
  (void)result;
  return reportError(kExitInputOutput,
                     "--deepzoom: this quiltora-cli was built without libvips (install libvips-dev "
                     "and build again); the result %s is written",
                     result);
#endif
}
