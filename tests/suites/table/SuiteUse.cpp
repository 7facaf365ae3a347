// Filters that acquire each suite of the host by name and version through the record's basic
// suite, use it, and release it, writing every answer to the shared log under a label; then they
// invert the image as an ordinary filter would, so a host that faulted on any call never gets
// there. The error-text filters set their failure's text through the error suite and fail.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "interface/FilterRecord.h"
#include "interface/SuiteTypes.h"
#include "suites/table/SuiteUse.h"
#include "support/SharedLog.h"

namespace {

// Each exported entry point hands one function to run, which calls it at start with an emptied log
// and passes its return value to the host as the filter's result. The functions reach suites
// through acquire and log through note, which appends in call order; the test compares that
// sequence exactly, so adding, moving or relabelling a note changes what it must expect. Where an
// acquire is refused they return early with success, and only the log tells. Continue inverts the
// image, after first checking the red channel if start read one through the channel ports suite.
SharedLog<SuiteUseLog> sharedLog;

// Once the log is full, further answers are dropped, so count never passes the array's end. A
// label too long for its field is cut and still terminated, and would then no longer equal the
// full one in the test's table.
void note(const char* label, int64_t value) {
  SuiteUseLog& log = *sharedLog;
  if (log.count >= suiteUseAnswerCount) return;
  SuiteUseAnswer& answer = log.answers[log.count++];
  std::snprintf(answer.label, sizeof answer.label, "%s", label);
  answer.value = value;
}

// Acquires a suite, noting the answer; null when it was refused or handed out nothing.
template <class Suite>
const Suite* acquire(const SPBasicSuite* basic, const char* label, const char* name, int32_t version) {
  // Starts null so that a refusal which leaves the pointer alone reads as nothing handed out. The
  // cast is unchecked: the caller must pair the structure type with the right name and version.
  // Each successful acquire needs a release of its own.
  const void* suite = nullptr;
  note(label, basic->AcquireSuite(name, version, &suite));
  return static_cast<const Suite*>(suite);
}

using Use = OSErr (*)(FilterRecord* record);

// Both versions of the handle suite and the record's procedures are views of one set of handles.
OSErr useHandleSuites(FilterRecord* record) {
  const SPBasicSuite* basic = record->sSPBasic;
  const HandleProcs* procs = record->handleProcs;
  const auto* v1 = acquire<HandleSuite1>(basic, "acquire handle v1", handleSuiteName, 1);
  const auto* v2 = acquire<HandleSuite2>(basic, "acquire handle v2", handleSuiteName, 2);
  if (v1 == nullptr || v2 == nullptr) return noErr;
  // The tables have unrelated types, so they are compared as bare addresses.
  note("v1 is not the record's table", static_cast<const void*>(v1) != static_cast<const void*>(procs));
  note("v2 is not the record's table", static_cast<const void*>(v2) != static_cast<const void*>(procs));

  Handle made = v2->newHandle(16);
  note("v2 new", made != nullptr);
  Ptr address = nullptr;
  // Neither 0 nor 1, so the expected 0 proves that the previous lock state was really written.
  Boolean oldLock = 7;
  v2->setLock(made, true, &address, &oldLock);
  note("v2 lock is the record's lock", address != nullptr && address == procs->lockProc(made, false));
  note("v2 old lock", oldLock);
  // Fifteen characters and the terminator fill the handle's 16 bytes exactly.
  std::memcpy(address, "sixteen bytes!!", 16);
  note("v1 set size", v1->setSize(made, 4000));
  note("record's size of it", procs->getSizeProc(made));
  // The address is fetched again because growing from 16 to 4000 bytes may move the block. The
  // null last argument shows that the old state needn't be asked for.
  v1->setLock(made, true, &address, nullptr);
  note("bytes kept", address != nullptr && std::memcmp(address, "sixteen bytes!!", 16) == 0);
  // The refused size must leave the handle as it was, so the next answer is still 4000.
  note("v2 set size -1", v2->setSize(made, -1));
  note("v2 size of it", v2->getSize(made));

  // The other direction: a handle made by the record's procedures is measured and disposed of
  // through version 1, after which the record's own lock must refuse it.
  Handle recordMade = procs->newProc(8);
  note("v1 size of the record's", v1->getSize(recordMade));
  v1->disposeHandle(recordMade);
  note("record's lock after v1 dispose", procs->lockProc(recordMade, false) != nullptr);
  v2->disposeHandle(made);
  note("record's size after v2 dispose", procs->getSizeProc(made));
  // Disposed: no address, and disposing of it again changes nothing.
  v2->setLock(made, true, &address, &oldLock);
  // The address still held the earlier block before the call, so 0 here means that the suite
  // overwrote it with null.
  note("v2 lock after dispose", address != nullptr);
  // These calls log nothing; they only have to return.
  v2->disposeHandle(made);
  v2->disposeRegularHandle(made);
  v1->recoverSpace(1024);

  note("release handle v2", basic->ReleaseSuite(handleSuiteName, 2));
  note("release handle v1", basic->ReleaseSuite(handleSuiteName, 1));
  // The single acquire of version 1 has been paid back by now, so this release must be refused.
  note("release handle v1 again", basic->ReleaseSuite(handleSuiteName, 1));
  return noErr;
}

OSErr useBufferSuite(FilterRecord* record) {
  const SPBasicSuite* basic = record->sSPBasic;
  const auto* suite = acquire<BufferSuite1>(basic, "acquire buffer", bufferSuiteName, 1);
  if (suite == nullptr) return noErr;
  // Carries the wanted size in and the granted size out; the second argument of newBuffer is the
  // least that will do.
  uint32_t size = 1000;
  Ptr buffer = suite->newBuffer(&size, 10);
  note("new", buffer != nullptr);
  note("granted", size);
  // Filling every granted byte shows that the memory behind the grant is really there.
  if (buffer != nullptr) std::memset(buffer, 0x5A, size);
  note("size of it", suite->getSize(buffer));
  note("space", suite->getSpace() > 0);
  // Asks for less than the minimum of 64, so the grant has to be raised to it.
  uint32_t small = 2;
  Ptr minimum = suite->newBuffer(&small, 64);
  note("granted at least the minimum", small);
  char stackBytes[8] = {};
  // disposeBuffer takes the address of the pointer and clears it on success, so a pointer still
  // aimed at the stack shows that the block was refused.
  Ptr foreign = stackBytes;
  suite->disposeBuffer(&foreign);
  note("foreign left alone", foreign == stackBytes);
  note("size of a foreign one", suite->getSize(stackBytes));
  // Dispose nulls the caller's pointer, so a second copy is needed to ask about the old address.
  Ptr kept = buffer;
  suite->disposeBuffer(&buffer);
  note("dispose clears", buffer == nullptr);
  note("size after dispose", suite->getSize(kept));
  suite->disposeBuffer(&minimum);
  note("release buffer", basic->ReleaseSuite(bufferSuiteName, 1));
  note("release buffer again", basic->ReleaseSuite(bufferSuiteName, 1));
  return noErr;
}

// The record's own procedures and the host's window services.
OSErr useUIHooksSuite(FilterRecord* record) {
  const SPBasicSuite* basic = record->sSPBasic;
  const auto* suite = acquire<UIHooksSuite1>(basic, "acquire UI hooks", uiHooksSuiteName, 1);
  if (suite == nullptr) return noErr;
  // Compares the procedures' addresses: the suite must hand out the record's own callbacks, not
  // lookalikes.
  note("the record's event procedure", suite->processEvent == record->processEvent);
  note("the record's display procedure", suite->displayPixels == record->displayPixels);
  note("the record's progress procedure", suite->progressBar == record->progressProc);
  note("the record's abort procedure", suite->testAbort == record->abortProc);
  const intptr_t window = suite->mainAppWindow();
  note("main window", window);
  const auto* platform = static_cast<const PlatformData*>(record->platformData);
  note("main window is the record's", platform != nullptr && platform->hwnd == window);
  suite->processEvent(nullptr);
  suite->progressBar(1, 2);
  note("abort", suite->testAbort());
  note("arrow cursor", suite->setCursor(nullptr));
  // Null asks for the arrow; this number is no cursor handle, and the suite has to say so.
  note("cursor that is none", suite->setCursor(reinterpret_cast<void*>(0x5E5E5E5E)));
  // At sixty ticks a second, the classic Mac OS rate, 100 ms is about 6 ticks, so a floor of 3
  // leaves room for coarse timers. The unsigned difference stays right even if the counter wraps
  // in between.
  const uint32_t first = suite->tickCount();
  Sleep(100);
  note("ticks over 100 ms at least 3", suite->tickCount() - first >= 3);
  // Preset to a recognisable value, so that a refused call which wrote to it anyway would show.
  void* name = reinterpret_cast<void*>(0x5E5E5E5E);
  note("plug-in name", suite->getPluginName(nullptr, &name));
  note("plug-in name left alone", name == reinterpret_cast<void*>(0x5E5E5E5E));
  note("release UI hooks", basic->ReleaseSuite(uiHooksSuiteName, 1));
  return noErr;
}

// Four components packed into one value, the first in the top byte.
int64_t packed(const uint8_t c[4]) {
  // Widening before the shift keeps the value positive when the top byte is 0x80 or more: {255, 0,
  // 0, 0} gives 0xFF000000, matching the unsigned literals in the test's table.
  return (int64_t{c[0]} << 24) | (int64_t{c[1]} << 16) | (int64_t{c[2]} << 8) | c[3];
}

OSErr useColourSpaceSuite(FilterRecord* record) {
  const SPBasicSuite* basic = record->sSPBasic;
  const auto* suite = acquire<ColorSpaceSuite1>(basic, "acquire colour space", colorSpaceSuiteName, 1);
  if (suite == nullptr) return noErr;
  constexpr ColorSpace rgb = 0, hsb = 1, cmyk = 2, lab = 3, grey = 4, hsl = 5, xyz = 6;
  ColorID colour = nullptr;
  note("make", suite->make(&colour));
  note("stuff red", suite->stuffComponents(colour, rgb, 255, 0, 0, 0));
  const struct {
    const char* label;
    ColorSpace space;
  } spaces[] = {
      {"red as HSB", hsb}, {"red as CMYK", cmyk}, {"red as Lab", lab}, {"red as grey", grey}, {"red as HSL", hsl}};
  for (const auto& space : spaces) {
    // Starts at 9 so that an unwritten component shows as 09: grey uses one component, yet the
    // expected 0x4C000000 requires the other three to be written as 0.
    uint8_t c[4] = {9, 9, 9, 9};
    Boolean inGamut = 0;
    suite->extractComponents(colour, space.space, &c[0], &c[1], &c[2], &c[3], &inGamut);
    note(space.label, packed(c));
  }
  // Starts outside the valid numbers, so the expected 0 means that rgb was written.
  ColorSpace native = -1;
  suite->getNativeSpace(colour, &native);
  note("native space", native);
  note("stuff white", suite->stuffComponents(colour, rgb, 255, 255, 255, 0));
  CS_XYZ white{};
  note("extract XYZ", suite->extractXYZ(colour, &white));
  note("white X", white.x);
  note("white Y", white.y);
  note("white Z", white.z);

  Color8 colours[4] = {{255, 0, 0, 0}, {12, 200, 90, 0}, {128, 128, 128, 0}, {0, 0, 255, 0}};
  Color8 original[4];
  std::memcpy(original, colours, sizeof colours);
  // The conversion works in place on all four colours, so colours now holds Lab until it is
  // converted back.
  note("RGB to Lab", suite->convert8(rgb, lab, colours, 4));
  note("Lab of grey 128", packed(colours[2]));
  note("Lab back to RGB", suite->convert8(lab, rgb, colours, 4));
  for (int i = 0; i < 4; ++i) note("back from Lab", packed(colours[i]));
  // Each round trip starts from the untouched values, because 8-bit steps lose a little: {12, 200,
  // 90} comes back from Lab as {8, 200, 90}, and the next trip would carry that error on.
  std::memcpy(colours, original, sizeof colours);
  note("RGB to XYZ", suite->convert8(rgb, xyz, colours, 4));
  note("XYZ of red", packed(colours[0]));
  note("XYZ back to RGB", suite->convert8(xyz, rgb, colours, 4));
  for (int i = 0; i < 4; ++i) note("back from XYZ", packed(colours[i]));
  std::memcpy(colours, original, sizeof colours);
  // Only the values that come back are logged for HSL; the codes and the values in between aren't.
  suite->convert8(rgb, hsl, colours, 4);
  suite->convert8(hsl, rgb, colours, 4);
  for (int i = 0; i < 4; ++i) note("back from HSL", packed(colours[i]));
  Color16 wide[1] = {{65535, 65535, 65535, 0}};
  note("16-bit white to grey", suite->convert16(rgb, grey, wide, 1));
  note("16-bit grey of white", wide[0][0]);
  // Space numbers here run from 0 to 6, so 7 is the first that means nothing.
  note("unknown space", suite->convert8(rgb, 7, colours, 1));

  // Deleting clears the caller's id, so the second attempt needs a copy of the old one.
  ColorID kept = colour;
  note("delete", suite->deleteColour(&colour));
  note("delete clears", colour == nullptr);
  note("delete again", suite->deleteColour(&kept));
  note("release colour space", basic->ReleaseSuite(colorSpaceSuiteName, 1));
  return noErr;
}

// IsEqual's boolean, the blocks, the documented error for what is not offered, and misuse.
OSErr useBasicSuite(FilterRecord* record) {
  const SPBasicSuite* basic = record->sSPBasic;
  // An array on the stack gives the same text at a different address, so a comparison of pointers
  // instead of characters would answer 0.
  char copy[] = "Photoshop Handle Suite for Plug-ins";
  note("equal texts at two addresses", basic->IsEqual(handleSuiteName, copy));
  note("different texts", basic->IsEqual(handleSuiteName, bufferSuiteName));

  void* block = nullptr;
  note("allocate", basic->AllocateBlock(64, &block));
  std::memset(block, 0x33, 64);
  void* grown = nullptr;
  note("reallocate", basic->ReallocateBlock(block, 100000, &grown));
  // Byte 63 is the last of the original 64, so it shows that the old contents came along to the
  // far larger block.
  note("bytes kept", grown != nullptr && static_cast<const unsigned char*>(grown)[63] == 0x33);
  // A refusal is expected, so reallocation has to hand out a new address and retire the old one,
  // even where a block could have grown in place.
  note("free the old block", basic->FreeBlock(block));
  note("free", basic->FreeBlock(grown));
  note("free again", basic->FreeBlock(grown));
  char stackBytes[16] = {};
  note("free a foreign block", basic->FreeBlock(stackBytes));
  // Not null, so that an out pointer the host cleared can be told from one it left alone.
  void* const sentinel = reinterpret_cast<void*>(0x5E5E5E5E);
  void* out = sentinel;
  note("reallocate a foreign block", basic->ReallocateBlock(stackBytes, 32, &out));
  note("nothing handed out", out == sentinel);

  const struct {
    const char* label;
    const char* name;
    int32_t version;
  } unknown[] = {{"handle v3", handleSuiteName, 3},
                 {"error v2", errorSuiteName, 2},
                 {"channel ports v1", channelPortsSuiteName, 1},
                 {"a name one letter short", "Photoshop Handle Suite for Plug-in", 1},
                 {"a name not offered", "PS No Such Suite", 1}};
  // Near misses: a right name with a wrong version, a name one letter short, and an unknown name.
  // The extra answer is logged only if a refusal touched the out pointer; the test's table has no
  // entry for it, so it would break the comparison.
  for (const auto& row : unknown) {
    const void* suite = sentinel;
    note(row.label, basic->AcquireSuite(row.name, row.version, &suite));
    if (suite != sentinel) note("  wrote the out pointer", 1);
  }
  note("release what is not offered", basic->ReleaseSuite("PS No Such Suite", 1));
  // This suite is offered, but this filter never acquired it, which is a different error from an
  // unknown name.
  note("release what was not acquired", basic->ReleaseSuite(colorSpaceSuiteName, 1));
  note("undefined", basic->Undefined());

  const auto* errors = acquire<ErrorSuite1>(basic, "acquire error", errorSuiteName, 1);
  if (errors != nullptr) {
    note("null C text", errors->setErrorFromCString(nullptr));
    note("null Pascal text", errors->setErrorFromPString(nullptr));
    // Any address will do, as the host offers no string suite and is expected to answer that the
    // call isn't implemented.
    int notAZString = 0;
    note("a string-suite text", errors->setErrorFromZString(&notAZString));
    note("release error", basic->ReleaseSuite(errorSuiteName, 1));
  }
  return noErr;
}

const ErrorSuite1* errorSuite(FilterRecord* record) {
  return acquire<ErrorSuite1>(record->sSPBasic, "acquire error", errorSuiteName, 1);
}

OSErr errorFromCText(FilterRecord* record) {
  const ErrorSuite1* errors = errorSuite(record);
  if (errors == nullptr) return noErr;
  // The carriage return and the line feed each become one space, so the report shows two between
  // "on" and "see".
  note("set", errors->setErrorFromCString("the lens cap is on\r\nsee the manual"));
  // Released before the failure is returned, so the host has to keep the text beyond the suite's
  // release.
  note("release error", record->sSPBasic->ReleaseSuite(errorSuiteName, 1));
  return errReportString;
}

OSErr errorFromPascalText(FilterRecord* record) {
  const ErrorSuite1* errors = errorSuite(record);
  if (errors == nullptr) return noErr;
  // The length byte 0x0B is 11: six letters of "pascal", the zero, and four of "text". The zero
  // inside counts as a character and is reported as a space, and what follows the eleventh is left
  // out.
  static const unsigned char text[] = "\x0Bpascal\0text and not this";
  note("set", errors->setErrorFromPString(text));
  note("release error", record->sSPBasic->ReleaseSuite(errorSuiteName, 1));
  return errReportString;
}

// 300 characters, of which the text holds 255.
OSErr errorTextCut(FilterRecord* record) {
  const ErrorSuite1* errors = errorSuite(record);
  if (errors == nullptr) return noErr;
  char text[301];
  // The alphabet repeats, so a cut in the wrong place or a shifted start would show in the
  // expected text.
  for (int i = 0; i < 300; ++i) text[i] = static_cast<char>('a' + i % 26);
  text[300] = '\0';
  note("set", errors->setErrorFromCString(text));
  note("release error", record->sSPBasic->ReleaseSuite(errorSuiteName, 1));
  // A different code from the other failing filters; the text set through the suite is expected in
  // the report all the same.
  return filterBadModeErr;
}

// A text and then success: the run succeeds, and the text is never seen.
OSErr errorTextThenSuccess(FilterRecord* record) {
  const ErrorSuite1* errors = errorSuite(record);
  if (errors == nullptr) return noErr;
  note("set", errors->setErrorFromCString("not a failure after all"));
  note("release error", record->sSPBasic->ReleaseSuite(errorSuiteName, 1));
  return noErr;
}

// The record's own text, then one through the suite, which replaces it.
OSErr errorTextReplaced(FilterRecord* record) {
  const ErrorSuite1* errors = errorSuite(record);
  if (errors == nullptr) return noErr;
  // A Pascal string: the length byte 9 and nine letters make the 10 bytes copied, with no
  // terminator needed.
  if (record->errorString != nullptr) std::memcpy(record->errorString, "\x09the first", 10);
  note("set", errors->setErrorFromCString("the second"));
  note("release error", record->sSPBasic->ReleaseSuite(errorSuiteName, 1));
  return errReportString;
}

// The run's document through the channel ports suite: its red channel read whole in start, and
// compared in continue with the red the host hands the plug-in as input.
uint8_t portRed[64 * 64];
// Raised in start when the port was read and lowered by the continue that compares, so the
// comparison is logged once a run.
bool portRedRead = false;

OSErr useChannelPortsSuite(FilterRecord* record) {
  const SPBasicSuite* basic = record->sSPBasic;
  // Cleared first, since the flag outlives a run and any early return below must leave it down.
  portRedRead = false;
  const auto* v2 = acquire<ChannelPortsSuite1>(basic, "acquire channel ports v2", channelPortsSuiteName, 2);
  const auto* v3 = acquire<ChannelPortsSuite1>(basic, "acquire channel ports v3", channelPortsSuiteName, 3);
  const ReadImageDocumentDesc* document = record->documentInfo;
  note("a document", document != nullptr);
  if (v2 == nullptr || v3 == nullptr || document == nullptr || document->targetCompositeChannels == nullptr)
    return noErr;
  int channels = 0;
  // The composite channels form a linked list that ends in null; three are expected, red at its
  // head.
  for (const ReadChannelDesc* c = document->targetCompositeChannels; c != nullptr; c = c->next) ++channels;
  note("composite channels", channels);
  const ReadChannelDesc* red = document->targetCompositeChannels;
  note("red first", red->channelType == ctRed);
  int32_t depth = 0;
  note("depth", v3->getDepth(red->port, &depth));
  note("8 bits", depth);
  VRect bounds{};
  note("bounds", v2->getDataBounds(red->port, &bounds));  // either version: one table
  note("bottom", bounds.bottom);
  note("right", bounds.right);
  Boolean readable = 0;
  note("can read", v3->canRead(red->port, &readable));
  note("readable", readable);
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;
  // portRed holds 4096 bytes, and a larger document is skipped rather than read past its end. The
  // test's image needs 5 * 4 = 20.
  if (width > 0 && height > 0 && width * height <= static_cast<int>(sizeof portRed)) {
    // Distances are in bits: 8 from one pixel to the next and width * 8 from row to row, so 40 for
    // 5 columns. Rows therefore lie packed in portRed, which the comparison in continue relies on.
    PixelMemoryDesc memory{portRed, width * 8, 8, 0, 8};
    VRect whole = bounds;
    note("read", v3->readPixelsFromLevel(red->port, 0, &whole, &memory));
    portRedRead = true;
    // Any error will do here, so the answer is reduced to refused or not.
    note("read from no port refused", v3->readPixelsFromLevel(nullptr, 0, &whole, &memory) != kSPNoError);
  }
  note("release channel ports v3", basic->ReleaseSuite(channelPortsSuiteName, 3));
  note("release channel ports v2", basic->ReleaseSuite(channelPortsSuiteName, 2));
  // Versions 2 and 3 share one table but are acquired and released separately, so version 3 has
  // nothing left to release.
  note("release channel ports v3 again", basic->ReleaseSuite(channelPortsSuiteName, 3));
  return noErr;
}

// Needs the planes and rectangles that run sets at start: three interleaved bytes a pixel over the
// whole of filterRect. Input and output strides are applied separately because they may differ.
void invertStrip(FilterRecord* record) {
  const int rows = record->filterRect.bottom - record->filterRect.top;
  const int width = (record->filterRect.right - record->filterRect.left) * 3;
  for (int row = 0; row < rows; ++row) {
    const auto* in = static_cast<const uint8_t*>(record->inData) + row * record->inRowBytes;
    auto* out = static_cast<uint8_t*>(record->outData) + row * record->outRowBytes;
    for (int b = 0; b < width; ++b) out[b] = static_cast<uint8_t>(255 - in[b]);
  }
}

void run(Use use, int16_t selector, FilterRecord* record, int16_t* result) {
  *result = noErr;
  if (selector == filterSelectorStart) {
    std::memset(&*sharedLog, 0, sizeof(SuiteUseLog));
    if (record->sSPBasic == nullptr) {
      note("no basic suite", 1);
    } else {
      *result = use(record);
    }
    // Raised whether the function succeeded or returned an error: it means that all suite calls
    // came back, not that the run went well.
    sharedLog->finished = 1;
    record->inLoPlane = record->outLoPlane = 0;
    record->inHiPlane = record->outHiPlane = 2;
    record->inRect = record->outRect = record->filterRect;
  } else if (selector == filterSelectorContinue) {
    // Only the channel ports filter raises this flag. Its answer is logged after finished was set
    // and so stands last in that filter's list.
    if (portRedRead) {
      bool same = true;
      const int rows = record->filterRect.bottom - record->filterRect.top;
      const int columns = record->filterRect.right - record->filterRect.left;
      for (int row = 0; row < rows; ++row) {
        // The host's rows advance by its stride and its pixels by 3 bytes, red first, while
        // portRed is packed: row 1, column 2 of a 5 pixel wide image compares byte 6 of the second
        // row with portRed[7].
        const auto* in = static_cast<const uint8_t*>(record->inData) + row * record->inRowBytes;
        for (int column = 0; column < columns; ++column)
          same = same && in[column * 3] == portRed[row * columns + column];
      }
      note("the port's red is the input's", same);
      portRedRead = false;
    }
    invertStrip(record);
    // Empty rectangles end the run after this one pass over the image.
    record->inRect = record->outRect = Rect{0, 0, 0, 0};
  }
}

}  // namespace

// The name is exported without C++ mangling, and the function given beside it is what run calls at
// start, so a new filter needs both a function of type Use and a line below.
#define SUITE_USE_ENTRY(name, use)                                                                                 \
  extern "C" __declspec(dllexport) void name(int16_t selector, FilterRecord* record, intptr_t*, int16_t* result) { \
    run(use, selector, record, result);                                                                            \
  }

SUITE_USE_ENTRY(UseHandleSuites, useHandleSuites)
SUITE_USE_ENTRY(UseBufferSuite, useBufferSuite)
SUITE_USE_ENTRY(UseUIHooksSuite, useUIHooksSuite)
SUITE_USE_ENTRY(UseColourSpaceSuite, useColourSpaceSuite)
SUITE_USE_ENTRY(UseBasicSuite, useBasicSuite)
SUITE_USE_ENTRY(ErrorFromCText, errorFromCText)
SUITE_USE_ENTRY(ErrorFromPascalText, errorFromPascalText)
SUITE_USE_ENTRY(ErrorTextCut, errorTextCut)
SUITE_USE_ENTRY(ErrorTextThenSuccess, errorTextThenSuccess)
SUITE_USE_ENTRY(ErrorTextReplaced, errorTextReplaced)
SUITE_USE_ENTRY(UseChannelPortsSuite, useChannelPortsSuite)
