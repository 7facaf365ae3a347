// The pixel-display callback painting into a memory device context, read back with GetPixel:
// the packed read from baseAddr, painting from the origin, the step from the running record,
// and the two error boxes, answered by a second thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/DialogWatch.h"
#include "ProbeRun.h"

namespace {

using namespace probe;

constexpr int canvasSide = 8;
constexpr COLORREF untouched = RGB(0x12, 0x34, 0x56);

// A pixel map as a 64-bit plug-in lays it out: baseAddr at byte 40, the rest noise, since the
// host reads no other field.
struct PixelMap {
  unsigned char bytes[72];
  explicit PixelMap(const void* base) {
    std::memset(bytes, 0x7F, sizeof(bytes));
    std::memcpy(bytes + 40, &base, sizeof(base));
  }
};

struct SourceRect {
  int32_t top, left, bottom, right;
};

// An 8 x 8 top-down 32-bit DIB selected into a memory DC, every pixel preset to `untouched`.
class Canvas {
 public:
  Canvas() {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = canvasSide;
    info.bmiHeader.biHeight = -canvasSide;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap_ == nullptr) return;
    previous_ = SelectObject(dc_, bitmap_);
    auto* pixels = static_cast<uint32_t*>(bits);
    // DIB pixels are 0x00RRGGBB, a COLORREF is 0x00BBGGRR.
    const uint32_t dibValue = (GetRValue(untouched) << 16) | (GetGValue(untouched) << 8) | GetBValue(untouched);
    for (int i = 0; i < canvasSide * canvasSide; ++i) pixels[i] = dibValue;
    GdiFlush();
  }
  ~Canvas() {
    if (previous_ != nullptr) SelectObject(dc_, previous_);
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  bool ready() const { return dc_ != nullptr && bitmap_ != nullptr; }
  HDC dc() const { return dc_; }
  COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// Distinct bytes for every position, so that a wrong step or a wrong start shows.
std::vector<unsigned char> sourceBytes(int count) {
  std::vector<unsigned char> bytes(count);
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(i * 5 + 1);
  return bytes;
}

// What the canvas must show after a packed read of bottom x right pixels of `step` bytes each.
void expectPainted(const Canvas& canvas, const std::vector<unsigned char>& source, int bottom, int right, int step) {
  for (int y = 0; y < canvasSide; ++y) {
    for (int x = 0; x < canvasSide; ++x) {
      COLORREF expected = untouched;
      if (y < bottom && x < right) {
        const unsigned char* pixel = source.data() + (y * right + x) * step;
        expected = step >= 3 ? RGB(pixel[0], pixel[1], pixel[2]) : RGB(pixel[0], pixel[0], pixel[0]);
      }
      ASSERT_EQ(canvas.at(x, y), expected) << "pixel x " << x << ", y " << y;
    }
  }
}

class DisplayPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ProbeRun::get().ready()) << ProbeRun::get().failure();
    ASSERT_TRUE(canvas.ready());
    display = ProbeRun::get().procedure<probe::DisplayPixels>(displayPixelsOffset);
  }
  Canvas canvas;
  probe::DisplayPixels display = nullptr;
};

struct PaintCase {
  const char* what;
  SourceRect rect;
  int32_t dstRow, dstCol;
  int paintedRows, paintedColumns;
};
void PrintTo(const PaintCase& c, std::ostream* out) { *out << c.what; }

class DisplayPixelsOutsideARun : public DisplayPixels, public ::testing::WithParamInterface<PaintCase> {};

// With no run current the step is three bytes, the host's own planes.
TEST_P(DisplayPixelsOutsideARun, PaintsAPackedRunFromTheOrigin) {
  const PaintCase& c = GetParam();
  const auto source = sourceBytes(canvasSide * canvasSide * 3);
  PixelMap map(source.data());
  EXPECT_EQ(display(map.bytes, &c.rect, c.dstRow, c.dstCol, canvas.dc()), 0);
  expectPainted(canvas, source, c.paintedRows, c.paintedColumns, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayPixelsOutsideARun,
    ::testing::Values(
        PaintCase{"WholeRectangle", {0, 0, 3, 4}, 0, 0, 3, 4},
        // top and left take no part: still bottom rows and right columns from baseAddr.
        PaintCase{"TopAndLeftIgnored", {1, 2, 3, 4}, 0, 0, 3, 4}, PaintCase{"BottomAboveTop", {5, 0, 2, 3}, 0, 0, 2, 3},
        PaintCase{"DestinationIgnored", {0, 0, 2, 5}, 3, 2, 2, 5}, PaintCase{"SingleRow", {0, 0, 1, 8}, 0, 0, 1, 8},
        PaintCase{"SingleColumn", {0, 0, 6, 1}, 0, 0, 6, 1}, PaintCase{"ZeroRows", {0, 0, 0, 4}, 0, 0, 0, 0},
        PaintCase{"ZeroColumns", {0, 0, 3, 0}, 0, 0, 0, 0}, PaintCase{"NegativeRows", {0, 0, -2, 4}, 0, 0, 0, 0},
        PaintCase{"NegativeColumns", {0, 0, 3, -7}, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.what); });

struct StepCase {
  const char* what;
  int16_t planes;  // what the plug-in leaves in the record while it paints
  int step;        // bytes per pixel the host must read
};
void PrintTo(const StepCase& c, std::ostream* out) { *out << c.what << ", planes " << c.planes; }

class DisplayPixelsDuringARun : public DisplayPixels, public ::testing::WithParamInterface<StepCase> {};

TEST_P(DisplayPixelsDuringARun, TakesTheStepFromTheRunningRecord) {
  const StepCase& c = GetParam();
  const auto source = sourceBytes(canvasSide * canvasSide * 4);
  PixelMap map(source.data());
  const SourceRect rect{0, 0, 3, 5};
  const ProbePaintJob job{map.bytes, &rect, canvas.dc(), c.planes};
  EXPECT_EQ(ProbeRun::get().paintDuringRun(job), 0);
  expectPainted(canvas, source, 3, 5, c.step);
}

// Planes from 1 to 4 are layouts an 8-bit plug-in may hold (grey, grey and alpha, RGB, RGB and
// alpha); one or two planes paint grey from the first byte. Anything else counts as 3.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayPixelsDuringARun,
                         ::testing::Values(StepCase{"HostPlanes", 3, 3}, StepCase{"WithAlpha", 4, 4},
                                           StepCase{"Grey", 1, 1}, StepCase{"GreyWithAlpha", 2, 2},
                                           StepCase{"Zero", 0, 3}, StepCase{"Negative", -3, 3}, StepCase{"Five", 5, 3},
                                           StepCase{"Absurd", 30000, 3}),
                         [](const auto& info) { return std::string(info.param.what); });

enum class Context { canvas, none, foreign };

struct ErrorCase {
  const char* what;
  Context context;
  bool nullMap;
  bool nullBase;
};
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.what; }

class DisplayPixelsErrors : public DisplayPixels, public ::testing::WithParamInterface<ErrorCase> {};

// No box: in a worker, or behind a plug-in's own modal dialog, nobody could answer it.
TEST_P(DisplayPixelsErrors, ShowNothingPaintNothingAndAnswerBadParameter) {
  const ErrorCase& c = GetParam();
  const auto source = sourceBytes(canvasSide * canvasSide * 3);
  PixelMap map(c.nullBase ? nullptr : source.data());
  const SourceRect rect{0, 0, 4, 4};
  // A handle of the right size that is no device context: a brush's, and one of nothing.
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  void* const contexts[] = {canvas.dc(), nullptr, brush};
  for (void* context : {contexts[static_cast<int>(c.context)], c.context == Context::foreign
                                                                   ? reinterpret_cast<void*>(uintptr_t{0x7FFF1234})
                                                                   : contexts[static_cast<int>(c.context)]}) {
    dialogs::DialogWatch watch(IDOK);
    const int16_t answer = display(c.nullMap ? nullptr : map.bytes, &rect, 0, 0, context);
    const auto seen = watch.finish();
    EXPECT_EQ(answer, -50);
    EXPECT_EQ(seen.size(), 0u) << "a box showed";
  }
  DeleteObject(brush);
  expectPainted(canvas, source, 0, 0, 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayPixelsErrors,
                         ::testing::Values(ErrorCase{"NullContext", Context::none, false, false},
                                           ErrorCase{"NullContextAndData", Context::none, false, true},
                                           ErrorCase{"ForeignContext", Context::foreign, false, false},
                                           ErrorCase{"NullBaseAddress", Context::canvas, false, true},
                                           ErrorCase{"NullPixelMap", Context::canvas, true, false}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
