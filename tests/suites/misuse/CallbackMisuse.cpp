// Filters that misuse the host's descriptor, handle and buffer callbacks in start, one kind of
// misuse each: references used after they were closed or disposed of, closed twice, of the other
// kind, or never the host's. Each writes the callbacks' answers to the shared log, then inverts
// the image as an ordinary filter would: a host that faulted on any of them never gets there.
#include <cstring>

#include "interface/FilterRecord.h"
#include "suites/misuse/CallbackMisuse.h"
#include "support/SharedLog.h"

namespace {

// Each exported entry point hands one misuse function to run, which calls it on the start selector
// with the record and the log's answer slots. What lands there is raw: error codes, sizes, or 1
// and 0 for a comparison, with nothing judged on this side. Start then asks for the whole filter
// rectangle, and continue inverts it and empties the rectangles to end the run. Slots that a
// function leaves alone keep the 0 they were cleared to.
SharedLog<MisuseLog> sharedLog;

constexpr DescriptorKeyID keyA = 0x6B657941;  // 'keyA'

// Garbage that looks like a handle record of the host's: an address nobody mapped, and the
// record's mark.
struct ForgedRecord {
  // A fixed, non-null number, so that foreignHandles can compare it afterwards and tell whether
  // the record was written to.
  char* data = reinterpret_cast<char*>(static_cast<uintptr_t>(0x10));
  // With the genuine mark in place, a host that judged a handle by its signature alone would take
  // this record for its own.
  uint32_t signature = handleSignature;
};

// A descriptor handle holding one integer, made through the write procedures.
PIDescriptorHandle oneInteger(const WriteDescriptorProcs* write) {
  // The close ends the token and hands out the finished handle, which the caller owns and gives
  // back through the record's disposeProc. The error codes aren't logged, because this is
  // preparation and not the misuse under test.
  PIWriteDescriptor token = write->openWriteDescriptorProc();
  write->putIntegerProc(token, keyA, 7);
  PIDescriptorHandle made = nullptr;
  write->closeWriteDescriptorProc(token, &made);
  return made;
}

using Misuse = void (*)(FilterRecord* record, int32_t* answers);

// Slot 0 holds the answer of the one proper close; slots 1 and 2 hold those of two puts on the
// dead token, one passing its value directly and one through a pointer. The descriptor that the
// close made is still valid and is disposed of once.
void putAfterClose(FilterRecord* record, int32_t* answers) {
  const WriteDescriptorProcs* write = record->descriptorParameters->writeDescriptorProcs;
  PIWriteDescriptor token = write->openWriteDescriptorProc();
  PIDescriptorHandle made = nullptr;
  answers[0] = write->closeWriteDescriptorProc(token, &made);
  answers[1] = write->putIntegerProc(token, keyA, 1);
  const double value = 2.5;
  answers[2] = write->putFloatProc(token, keyA, &value);
  record->handleProcs->disposeProc(made);
}

void closeWriteTwice(FilterRecord* record, int32_t* answers) {
  const WriteDescriptorProcs* write = record->descriptorParameters->writeDescriptorProcs;
  PIWriteDescriptor token = write->openWriteDescriptorProc();
  PIDescriptorHandle first = nullptr;
  // A variable of its own, so that the second close can't overwrite the handle still owed a
  // dispose, and slot 2 can show whether anything was handed out.
  PIDescriptorHandle second = nullptr;
  answers[0] = write->closeWriteDescriptorProc(token, &first);
  answers[1] = write->closeWriteDescriptorProc(token, &second);
  answers[2] = second == nullptr;
  record->handleProcs->disposeProc(first);
}

void closeReadTwice(FilterRecord* record, int32_t* answers) {
  const ReadDescriptorProcs* read = record->descriptorParameters->readDescriptorProcs;
  PIDescriptorHandle descriptor = oneInteger(record->descriptorParameters->writeDescriptorProcs);
  // The zero ends the list of wanted keys.
  DescriptorKeyID keys[] = {keyA, 0};
  PIReadDescriptor token = read->openReadDescriptorProc(descriptor, keys);
  answers[0] = token != nullptr;
  answers[1] = read->closeReadDescriptorProc(token);
  answers[2] = read->closeReadDescriptorProc(token);
  record->handleProcs->disposeProc(descriptor);
}

// The same getKeyProc call is made before and after the close, in slots 0 and 2, so the log shows
// the answer change with nothing but the token's state.
void readAfterClose(FilterRecord* record, int32_t* answers) {
  const ReadDescriptorProcs* read = record->descriptorParameters->readDescriptorProcs;
  PIDescriptorHandle descriptor = oneInteger(record->descriptorParameters->writeDescriptorProcs);
  DescriptorKeyID keys[] = {keyA, 0};
  PIReadDescriptor token = read->openReadDescriptorProc(descriptor, keys);
  DescriptorKeyID key = 0;
  DescType type = 0;
  int32_t flags = 0;
  answers[0] = read->getKeyProc(token, &key, &type, &flags);
  answers[1] = read->closeReadDescriptorProc(token);
  answers[2] = read->getKeyProc(token, &key, &type, &flags);
  int32_t value = 0;
  answers[3] = read->getIntegerProc(token, &value);
  record->handleProcs->disposeProc(descriptor);
  // A disposed descriptor opens nothing.
  answers[4] = read->openReadDescriptorProc(descriptor, keys) == nullptr;
}

// Slots 0 to 3 take plain memory passed as a token, 4 and 5 a live token of the wrong kind, and 6
// and 7 the proper closes, which show whether both tokens outlived the mix-up. That fills all
// eight slots, so one more answer needs a larger misuseAnswerCount.
void foreignTokens(FilterRecord* record, int32_t* answers) {
  const WriteDescriptorProcs* write = record->descriptorParameters->writeDescriptorProcs;
  const ReadDescriptorProcs* read = record->descriptorParameters->readDescriptorProcs;
  unsigned char garbage[64];
  std::memset(garbage, 0xA5, sizeof garbage);
  answers[0] = write->putIntegerProc(garbage, keyA, 1);
  PIDescriptorHandle made = nullptr;
  answers[1] = write->closeWriteDescriptorProc(garbage, &made);
  answers[2] = read->closeReadDescriptorProc(garbage);
  int32_t value = 0;
  answers[3] = read->getIntegerProc(garbage, &value);
  // A token of one kind given to the procedures of the other.
  PIDescriptorHandle descriptor = oneInteger(write);
  DescriptorKeyID keys[] = {keyA, 0};
  PIReadDescriptor reader = read->openReadDescriptorProc(descriptor, keys);
  answers[4] = write->putIntegerProc(reader, keyA, 1);
  PIWriteDescriptor writer = write->openWriteDescriptorProc();
  answers[5] = read->closeReadDescriptorProc(writer);
  answers[6] = read->closeReadDescriptorProc(reader);
  // The only put went to the reader, so this descriptor is closed without a key having been put
  // through its own token.
  answers[7] = write->closeWriteDescriptorProc(writer, &made);
  record->handleProcs->disposeProc(made);
  record->handleProcs->disposeProc(descriptor);
}

// Dispose and unlock leave nothing in the log; that they came back shows only in the later answers
// and in finished. Size, resize and lock are each tried on the dead handle.
void disposeHandleTwice(FilterRecord* record, int32_t* answers) {
  const HandleProcs* handles = record->handleProcs;
  Handle handle = handles->newProc(16);
  answers[0] = handle != nullptr;
  handles->disposeProc(handle);
  handles->disposeProc(handle);
  answers[1] = handles->getSizeProc(handle);
  answers[2] = handles->setSizeProc(handle, 32);
  answers[3] = handles->lockProc(handle, 0) == nullptr;
  handles->unlockProc(handle);
  // A disposed handle given to the descriptor procedures that take one.
  const WriteDescriptorProcs* write = record->descriptorParameters->writeDescriptorProcs;
  // The token is live, so a refusal in slot 4 can only be about the handle.
  PIWriteDescriptor token = write->openWriteDescriptorProc();
  answers[4] = write->putTextProc(token, keyA, handle);
  PIDescriptorHandle made = nullptr;
  write->closeWriteDescriptorProc(token, &made);
  handles->disposeProc(made);
}

void foreignHandles(FilterRecord* record, int32_t* answers) {
  const HandleProcs* handles = record->handleProcs;
  ForgedRecord forged;
  Handle forgedHandle = reinterpret_cast<Handle>(&forged);
  // Windows keeps the lowest 64 KB of a process inaccessible, so a host that reads through this
  // address before checking it faults at once. The forged record is the opposite case: readable
  // memory with believable contents.
  Handle unmapped = reinterpret_cast<Handle>(static_cast<uintptr_t>(0x1000));
  answers[0] = handles->getSizeProc(forgedHandle);
  answers[1] = handles->setSizeProc(forgedHandle, 8);
  answers[2] = handles->lockProc(forgedHandle, 0) == nullptr;
  handles->disposeProc(forgedHandle);
  answers[3] = handles->getSizeProc(unmapped);
  answers[4] = handles->lockProc(unmapped, 0) == nullptr;
  handles->disposeProc(unmapped);
  answers[5] = forged.data == reinterpret_cast<char*>(static_cast<uintptr_t>(0x10)) ? 1 : 0;  // left alone
  const WriteDescriptorProcs* write = record->descriptorParameters->writeDescriptorProcs;
  PIWriteDescriptor token = write->openWriteDescriptorProc();
  answers[6] = write->putTextProc(token, keyA, forgedHandle);
  PIDescriptorHandle made = nullptr;
  write->closeWriteDescriptorProc(token, &made);
  handles->disposeProc(made);
}

// Slot 1 is 1 when locking the freed buffer gives no address. The closing unlock follows a lock
// that should have failed, and only has to return.
void freeBufferTwice(FilterRecord* record, int32_t* answers) {
  const BufferProcs* buffers = record->bufferProcs;
  BufferID id = nullptr;
  answers[0] = buffers->allocateProc(64, &id);
  buffers->freeProc(id);
  buffers->freeProc(id);
  answers[1] = buffers->lockProc(id, 0) == nullptr;
  buffers->unlockProc(id);
}

void foreignBuffers(FilterRecord* record, int32_t* answers) {
  const BufferProcs* buffers = record->bufferProcs;
  unsigned char garbage[64];
  std::memset(garbage, 0x5A, sizeof garbage);
  // One id points to readable memory that was never allocated by the host, the other to an address
  // that can't be read at all.
  BufferID ids[] = {garbage, reinterpret_cast<BufferID>(static_cast<uintptr_t>(0x1000))};
  for (int i = 0; i < 2; ++i) {
    answers[i] = buffers->lockProc(ids[i], 0) == nullptr;
    buffers->unlockProc(ids[i]);
    buffers->freeProc(ids[i]);
  }
  // The first and last of the 64 bytes stand for the whole block.
  answers[2] = garbage[0] == 0x5A && garbage[63] == 0x5A;  // left alone
}

// Relies on start having asked for exactly filterRect in planes 0 to 2, which gives three
// interleaved bytes a pixel. A 5 pixel wide image has 15 bytes inverted in each row; whatever
// padding the strides add is left alone.
void invertStrip(FilterRecord* record) {
  const int rows = record->filterRect.bottom - record->filterRect.top;
  const int width = (record->filterRect.right - record->filterRect.left) * 3;
  for (int row = 0; row < rows; ++row) {
    const auto* in = static_cast<const uint8_t*>(record->inData) + row * record->inRowBytes;
    auto* out = static_cast<uint8_t*>(record->outData) + row * record->outRowBytes;
    for (int b = 0; b < width; ++b) out[b] = static_cast<uint8_t>(255 - in[b]);
  }
}

void run(Misuse misuse, int16_t selector, FilterRecord* record, int16_t* result) {
  *result = noErr;
  if (selector == filterSelectorStart) {
    // Clearing comes before the misuse, so a filter that dies halfway leaves finished at 0 and no
    // answers from an earlier run.
    std::memset(&*sharedLog, 0, sizeof(MisuseLog));
    misuse(record, sharedLog->answers);
    sharedLog->finished = 1;
    record->inLoPlane = record->outLoPlane = 0;
    record->inHiPlane = record->outHiPlane = 2;
    // Input and output cover the same pixels, so one continue call can do the whole image.
    record->inRect = record->outRect = record->filterRect;
  } else if (selector == filterSelectorContinue) {
    invertStrip(record);
    // Empty rectangles tell the host that no further tile is wanted; without them it would go on
    // calling continue.
    record->inRect = record->outRect = Rect{0, 0, 0, 0};
  }
}

}  // namespace

// The first argument becomes the exported name, kept free of C++ mangling by extern "C"; the
// second is the function that run calls at start.
#define MISUSE_ENTRY(name, misuse)                                                                                 \
  extern "C" __declspec(dllexport) void name(int16_t selector, FilterRecord* record, intptr_t*, int16_t* result) { \
    run(misuse, selector, record, result);                                                                         \
  }

MISUSE_ENTRY(PutAfterClose, putAfterClose)
MISUSE_ENTRY(CloseWriteTwice, closeWriteTwice)
MISUSE_ENTRY(CloseReadTwice, closeReadTwice)
MISUSE_ENTRY(ReadAfterClose, readAfterClose)
MISUSE_ENTRY(ForeignTokens, foreignTokens)
MISUSE_ENTRY(DisposeHandleTwice, disposeHandleTwice)
MISUSE_ENTRY(ForeignHandles, foreignHandles)
MISUSE_ENTRY(FreeBufferTwice, freeBufferTwice)
MISUSE_ENTRY(ForeignBuffers, foreignBuffers)
