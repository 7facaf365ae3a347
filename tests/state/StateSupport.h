// Helpers of the saved-state tests: the fixture folder and its modules' recorders, the probe
// filter's expected output, and blobs read and built by hand; hosts and images are the shared ones.
#ifndef FILTERHOST_TESTS_STATE_STATESUPPORT_H
#define FILTERHOST_TESTS_STATE_STATESUPPORT_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ProbeLog.h"
#include "filterhost/filterhost_c.h"
#include "host/FilterHostInternal.h"
#include "support/TestHost.h"
#include "support/TestImage.h"

namespace statetest {

// The folder holding the saved-state fixture modules.
std::string folder();

// A fixture module held loaded by the test, so that its recorder survives the host's unloads
// and is the one the host's instances write to.
class ProbeModule {
 public:
  // A file name in folder(), or a full path.
  explicit ProbeModule(const std::string& file);
  ~ProbeModule();
  ProbeModule(const ProbeModule&) = delete;
  ProbeModule& operator=(const ProbeModule&) = delete;
  ProbeLog& log() const { return *log_; }
  std::vector<int> selectors() const;  // the selectors recorded since the last clear
  void clear() const { log_->sequenceLength = 0; }

 private:
  HMODULE module_;
  ProbeLog* log_;
};

// The block a probe makes with settings seed, size bytes long.
std::vector<unsigned char> settingsBlock(int32_t seed, size_t size);

// What the probe filter makes of image's original(): every byte XOR block[position % block size].
std::vector<unsigned char> filteredWith(const testsupport::Image& image, const std::vector<unsigned char>& block);

// A blob as the host wrote it, owned here; empty when getState gave none. The accessors read
// the format's own offsets and are meant for blobs whose totalSize matched their size.
struct SavedBlob {
  std::vector<unsigned char> bytes;
  int32_t int32At(size_t offset) const;  // 0 outside the bytes
  int32_t parameterLength() const { return int32At(4); }
  std::vector<unsigned char> parameterBytes() const;
  std::string modulePath() const;  // without its zero byte
  std::string filterName() const;  // without its zero byte
  int32_t savedInstanceId() const;
  size_t fieldsEnd() const;                       // where the plain layout ends: the extension starts here, if any
  std::vector<unsigned char> descriptor() const;  // the extension's descriptor; empty without one
  int32_t extensionVersion() const;               // 0 without an extension
  int32_t parameterKind() const;                  // the block's kind in a version 2 extension; 0 otherwise
};
SavedBlob saveState(filterhost_host* host);

// Writes a blob with any field values, as another writer could.
std::vector<unsigned char> makeBlob(const std::vector<unsigned char>& parameters, const std::string& path,
                                    const std::string& name, int32_t key);

}  // namespace statetest

#endif
