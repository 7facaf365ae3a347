// Checking an application's image description and choosing the form a plug-in receives it in.
#include "run/portable/ImageLayout.h"

namespace run::pixels {

int channelCount(Layout layout) {
  switch (layout) {
    case Layout::rgb:
    case Layout::bgr: return 3;
    case Layout::rgba:
    case Layout::bgra: return 4;
    case Layout::grey: return 1;
    case Layout::greyAlpha: return 2;
  }
  return 0;
}

bool hasAlpha(Layout layout) { return layout == Layout::rgba || layout == Layout::bgra || layout == Layout::greyAlpha; }

bool isGrey(Layout layout) { return layout == Layout::grey || layout == Layout::greyAlpha; }

uint8_t* ImageView::rowAddress(int y) const {
  const int64_t stored = bottomUp ? int64_t{height} - 1 - y : y;
  return pixels + stored * rowBytes;
}

const uint8_t* ImageView::maskRowAddress(int y) const {
  if (mask == nullptr) return nullptr;
  const int64_t stored = bottomUp ? int64_t{height} - 1 - y : y;
  return mask + stored * maskRowBytes;
}

namespace {

bool knownLayout(Layout layout) {
  const auto value = static_cast<int32_t>(layout);
  return value >= 0 && value <= static_cast<int32_t>(Layout::greyAlpha);
}

// Whether rows of rowLength bytes, rowBytes apart, fit below the top of the address space:
// (height - 1) x rowBytes + rowLength, computed without overflow.
bool spanFits(int height, int64_t rowBytes, int64_t rowLength) {
  constexpr int64_t limit = INT64_MAX / 2;  // far beyond any real memory; keeps sums exact
  if (height > 1 && rowBytes > (limit - rowLength) / (height - 1)) return false;
  return true;
}

}  // namespace

ViewProblem checkView(const ImageView& view, int largestSide) {
  if (view.pixels == nullptr) return ViewProblem::noPixels;
  if (view.width < 1 || view.height < 1 || view.width > largestSide || view.height > largestSide)
    return ViewProblem::badSize;
  if (!knownLayout(view.layout)) return ViewProblem::badLayout;
  if (view.bitsPerChannel != 8 && view.bitsPerChannel != 16) return ViewProblem::badDepth;
  const int64_t rowLength = int64_t{view.width} * view.bytesPerPixel();
  if (view.rowBytes < rowLength) return ViewProblem::rowsTooShort;
  if (view.mask != nullptr && view.maskRowBytes < view.width) return ViewProblem::maskRowsTooShort;
  if (!spanFits(view.height, view.rowBytes, rowLength)) return ViewProblem::tooLarge;
  if (view.mask != nullptr && !spanFits(view.height, view.maskRowBytes, view.width)) return ViewProblem::tooLarge;
  return ViewProblem::none;
}

namespace {

int16_t modeFor(bool grey, int depth) {
  if (grey) return depth == 16 ? modeGrey16 : modeGrey;
  return depth == 16 ? modeRGB48 : modeRGB;
}

// The depth the plug-in gets in the given colour family: the image's own when taken, else the
// other one; 0 when it takes neither.
int depthFor(const ModeSupport& support, bool grey, int ownDepth) {
  const int otherDepth = ownDepth == 16 ? 8 : 16;
  if (support.takes(modeFor(grey, ownDepth))) return ownDepth;
  if (support.takes(modeFor(grey, otherDepth))) return otherDepth;
  return 0;
}

}  // namespace

std::optional<PluginForm> choosePluginForm(const ImageView& view, const ModeSupport& support) {
  bool grey = isGrey(view.layout);
  int depth = depthFor(support, grey, view.bitsPerChannel);
  if (depth == 0 && grey) {
    // Grey widens to RGB without loss: three equal planes.
    grey = false;
    depth = depthFor(support, grey, view.bitsPerChannel);
  }
  if (depth == 0) return std::nullopt;
  PluginForm form;
  form.colourPlanes = grey ? 1 : 3;
  const bool selection = view.mask != nullptr;
  form.alphaPlane = hasAlpha(view.layout) && support.straight(selection ? filterCaseEditableTransparencyWithSelection
                                                                        : filterCaseEditableTransparency);
  form.depth = depth;
  form.imageMode = modeFor(grey, depth);
  if (support.refuses(filterCaseOf(view, form))) return std::nullopt;
  return form;
}

int16_t filterCaseOf(const ImageView& view, const PluginForm& form) {
  const bool selection = view.mask != nullptr;
  if (form.alphaPlane) return selection ? filterCaseEditableTransparencyWithSelection : filterCaseEditableTransparency;
  if (hasAlpha(view.layout))
    return selection ? filterCaseProtectedTransparencyWithSelection : filterCaseProtectedTransparency;
  return selection ? filterCaseFlatWithSelection : filterCaseFlatImage;
}

}  // namespace run::pixels
