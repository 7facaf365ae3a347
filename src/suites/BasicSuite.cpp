// The basic suite: suites by name and version, token comparison, and memory blocks. Every
// procedure checks its own arguments: null names and out pointers, and blocks it did not lend,
// give kSPBadParameterError and write nothing, as does a release that no acquire matches.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "interface/SuiteTypes.h"
#include "suites/LiveTable.h"
#include "suites/Suites.h"

namespace suites {
namespace {

struct SuiteEntry {
  const char* name;
  int32_t version;
  const void* suite;
};

const SuiteEntry offeredSuites[] = {
    {handleSuiteName, 1, &handleSuite1},
    {handleSuiteName, 2, &handleSuite2},
    {bufferSuiteName, 1, &bufferSuite1},
    {uiHooksSuiteName, 1, &uiHooksSuite1},
    {colorSpaceSuiteName, 1, &colorSpaceSuite1},
    {channelPortsSuiteName, 2, &channelPortsSuite1},
    {channelPortsSuiteName, 3, &channelPortsSuite1},
    {errorSuiteName, 1, &errorSuite1},
};
constexpr size_t offeredCount = sizeof offeredSuites / sizeof offeredSuites[0];

const SuiteEntry* findSuite(const char* name, int32_t version) {
  for (const SuiteEntry& entry : offeredSuites) {
    if (entry.version == version && std::strcmp(entry.name, name) == 0) return &entry;
  }
  return nullptr;
}

// How many times each suite is held, over the whole process: the tables are constant, so the
// count only tells a release that no acquire matches (a second release) from a sound one.
std::atomic<int64_t> heldCounts[offeredCount];

std::atomic<int64_t>& heldCount(const SuiteEntry* entry) { return heldCounts[entry - offeredSuites]; }

SPErr acquireSuite(const char* name, int32_t version, const void** suite) noexcept {
  if (name == nullptr || suite == nullptr) return kSPBadParameterError;
  const SuiteEntry* entry = findSuite(name, version);
  if (entry == nullptr) return kSPSuiteNotFoundError;
  heldCount(entry).fetch_add(1, std::memory_order_relaxed);
  *suite = entry->suite;
  return kSPNoError;
}

// A release beyond the acquires is refused and leaves the count at zero.
SPErr releaseSuite(const char* name, int32_t version) noexcept {
  if (name == nullptr) return kSPBadParameterError;
  const SuiteEntry* entry = findSuite(name, version);
  if (entry == nullptr) return kSPSuiteNotFoundError;
  std::atomic<int64_t>& held = heldCount(entry);
  int64_t count = held.load(std::memory_order_relaxed);
  do {
    if (count <= 0) return kSPBadParameterError;
  } while (!held.compare_exchange_weak(count, count - 1, std::memory_order_relaxed));
  return kSPNoError;
}

// A boolean, 1 when both tokens are the same text (or both null), 0 otherwise.
SPErr isEqual(const char* token1, const char* token2) noexcept {
  if (token1 == nullptr || token2 == nullptr) return token1 == token2 ? 1 : 0;
  return std::strcmp(token1, token2) == 0 ? 1 : 0;
}

LiveTable& blocks() {
  static LiveTable lent;
  return lent;
}

SPErr allocateBlock(size_t size, void** block) noexcept {
  if (block == nullptr) return kSPBadParameterError;
  void* made = std::malloc(size == 0 ? 1 : size);
  if (made == nullptr) return kSPOutOfMemoryError;
  if (!blocks().add(made, size)) {
    std::free(made);
    return kSPOutOfMemoryError;
  }
  *block = made;
  return kSPNoError;
}

SPErr freeBlock(void* block) noexcept {
  if (block == nullptr || !blocks().remove(block)) return kSPBadParameterError;
  std::free(block);
  return kSPNoError;
}

// A new block with the leading bytes of the old one, which is then freed; on failure the old
// block stays lent and unchanged. A null block allocates, as realloc does.
SPErr reallocateBlock(void* block, size_t newSize, void** newBlock) noexcept {
  if (newBlock == nullptr) return kSPBadParameterError;
  if (block == nullptr) return allocateBlock(newSize, newBlock);
  size_t oldSize = 0;
  if (!blocks().find(block, &oldSize)) return kSPBadParameterError;
  void* moved = nullptr;
  const SPErr made = allocateBlock(newSize, &moved);
  if (made != kSPNoError) return made;
  std::memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
  blocks().remove(block);
  std::free(block);
  *newBlock = moved;
  return kSPNoError;
}

SPErr undefined() noexcept { return kSPUnimplementedError; }

}  // namespace

const SPBasicSuite basicSuite = {
    acquireSuite, releaseSuite, isEqual, allocateBlock, freeBlock, reallocateBlock, undefined,
};

}  // namespace suites
