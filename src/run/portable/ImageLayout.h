// The application's image as it holds it (row stride, bottom-up rows, channel order, alpha, grey,
// 8 or 16 bits, a selection mask) and the form in which a plug-in receives it in its tiles.
#ifndef FILTERHOST_RUN_IMAGELAYOUT_H
#define FILTERHOST_RUN_IMAGELAYOUT_H

#include <cstddef>
#include <cstdint>
#include <optional>

namespace run::pixels {

// Channel orders of the application's pixels; the values are those of the public headers.
enum class Layout : int32_t { rgb = 0, bgr = 1, rgba = 2, bgra = 3, grey = 4, greyAlpha = 5 };

int channelCount(Layout layout);  // 3, 3, 4, 4, 1, 2
bool hasAlpha(Layout layout);
bool isGrey(Layout layout);

// The application's image. Row y (0 = top) starts at rowAddress(y); 16-bit samples are native
// (little-endian) numbers 0..65535. The mask, when present, holds one byte per pixel (0 not
// selected .. 255 fully selected), its rows in the same order as the pixels'.
struct ImageView {
  int width = 0;
  int height = 0;
  int64_t rowBytes = 0;   // distance between consecutive rows in memory, never negative
  bool bottomUp = false;  // the first row in memory is the bottom row
  Layout layout = Layout::rgb;
  int bitsPerChannel = 8;
  uint8_t* pixels = nullptr;  // the first byte in memory
  const uint8_t* mask = nullptr;
  int64_t maskRowBytes = 0;

  int bytesPerSample() const { return bitsPerChannel / 8; }
  int bytesPerPixel() const { return channelCount(layout) * bytesPerSample(); }
  uint8_t* rowAddress(int y) const;
  const uint8_t* maskRowAddress(int y) const;
};

// Why a description is refused; none when it can be run.
enum class ViewProblem {
  none,
  noPixels,
  badSize,  // width or height below 1 or above the largest side
  badLayout,
  badDepth,      // bits per channel other than 8 or 16
  rowsTooShort,  // rowBytes below width x bytes per pixel
  maskRowsTooShort,
  tooLarge,  // the rows' span does not fit the address space
};

// Checks a description; largestSide is the largest width or height the engine takes.
ViewProblem checkView(const ImageView& view, int largestSide);

// The modes a plug-in takes, one bit per imageMode (bit m for mode m, 0..17), as its property
// list's 'mode' property says, and what its 'fici' property says of each filter case c (bit
// c - 1, cases 1..7): whether the case gets straight data in and out (input and output handling
// 1), whether it cannot be filtered at all (input handling 0), and whether "don't copy source to
// destination" is set (the output then starts blank instead of as the image). A case the
// property leaves out, or a list without it, is filtered as this host always did: straight data
// in the flat and protected cases, a layer's transparency kept aside rather than edited.
constexpr uint8_t caseBit(int16_t filterCase) {
  return filterCase >= 1 && filterCase <= 7 ? static_cast<uint8_t>(1u << (filterCase - 1)) : uint8_t{0};
}
constexpr uint8_t defaultStraightCases = 0x67;  // cases 1, 2, 3, 6 and 7
struct ModeSupport {
  uint32_t modes = 0;
  uint8_t straightCases = defaultStraightCases;
  uint8_t refusedCases = 0;
  uint8_t noCopyCases = 0;
  bool takes(int16_t mode) const { return mode >= 0 && mode < 32 && ((modes >> mode) & 1u) != 0; }
  bool straight(int16_t filterCase) const { return (straightCases & caseBit(filterCase)) != 0; }
  bool refuses(int16_t filterCase) const { return (refusedCases & caseBit(filterCase)) != 0; }
  bool copiesSource(int16_t filterCase) const { return (noCopyCases & caseBit(filterCase)) == 0; }
  // Whether it edits a layer's transparency as straight data (case 4): what the catalog shows.
  bool filtersTransparency() const { return straight(4); }
};

// The record's filter cases this host gives: a flat image without or with a selection; a
// layer whose transparency the plug-in filters (it takes the alpha plane), without or with a
// selection; a layer whose transparency is protected (the image has alpha, the plug-in gets
// only the colour planes), without or with a selection.
constexpr int16_t filterCaseFlatImage = 1;
constexpr int16_t filterCaseFlatWithSelection = 2;
constexpr int16_t filterCaseEditableTransparency = 4;
constexpr int16_t filterCaseEditableTransparencyWithSelection = 5;
constexpr int16_t filterCaseProtectedTransparency = 6;
constexpr int16_t filterCaseProtectedTransparencyWithSelection = 7;

constexpr int16_t modeGrey = 1;
constexpr int16_t modeRGB = 3;
constexpr int16_t modeGrey16 = 10;
constexpr int16_t modeRGB48 = 11;
// What a module without a 'mode' property is given: 8-bit RGB, all this host ever offered.
constexpr uint32_t classicModes = 1u << modeRGB;

// The image as the plug-in sees it: interleaved planes (the colour planes, then the
// transparency plane when it filters one), one or two bytes a sample, 16-bit values 0..32768.
struct PluginForm {
  int colourPlanes = 3;  // 1 grey, 3 red green blue
  bool alphaPlane = false;
  int depth = 8;  // the record's depth: 8 or 16
  int16_t imageMode = modeRGB;

  int planes() const { return colourPlanes + (alphaPlane ? 1 : 0); }
  int bytesPerSample() const { return depth / 8; }
  int bytesPerPixel() const { return planes() * bytesPerSample(); }
};

// The form for this image and plug-in: the application's own form where the plug-in takes it,
// else the nearest it takes (grey widened to RGB; 16 bits narrowed to 8, or 8 widened to 16).
// The transparency plane is given when the case of a layer with editable transparency (with or
// without a selection, as the image has one) is straight data; otherwise the layer's
// transparency is protected: kept aside, and the plug-in gets the colour planes. Nothing when
// the plug-in takes neither form (an RGB image is never narrowed to grey), or when the case the
// run would be says it cannot be filtered.
std::optional<PluginForm> choosePluginForm(const ImageView& view, const ModeSupport& support);

// The filter case of a run on this image in this form.
int16_t filterCaseOf(const ImageView& view, const PluginForm& form);

}  // namespace run::pixels

#endif
