// Helpers of the saved-state tests, over the C interface and the fixture modules' exports.
#include "StateSupport.h"

#include <cstdio>
#include <cstring>

#include "support/TestSupport.h"

namespace statetest {

std::string folder() { return testsupport::fixtureFolder("state"); }

// A name without a backslash is looked up in folder(), while one with a backslash is loaded as
// given. Loading a module already in the process only raises its reference count, so the log found
// here is shared with the host's instances.
ProbeModule::ProbeModule(const std::string& file)
    : module_(LoadLibraryA((file.find('\\') == std::string::npos ? folder() + "\\" + file : file).c_str())),
      log_(nullptr) {
  auto access =
      module_ ? reinterpret_cast<ProbeLogAccess>(reinterpret_cast<void*>(GetProcAddress(module_, "StateProbeLog")))
              : nullptr;
  static ProbeLog unreachable{};  // keeps a missing fixture a test failure, not a crash
  log_ = access ? access() : &unreachable;
  // The module may still be loaded from earlier use, with its old log. This wipes the settings as
  // well as the recorded selectors, so a test sets choice or failStart after constructing the
  // probe.
  std::memset(log_, 0, sizeof *log_);
}

ProbeModule::~ProbeModule() {
  if (module_) FreeLibrary(module_);
}

std::vector<int> ProbeModule::selectors() const {
  return std::vector<int>(log_->sequence, log_->sequence + log_->sequenceLength);
}

std::vector<unsigned char> settingsBlock(int32_t seed, size_t size) {
  std::vector<unsigned char> block(size);
  for (size_t i = 0; i < size; ++i) block[i] = settingsByte(seed, static_cast<int32_t>(i));
  return block;
}

std::vector<unsigned char> filteredWith(const testsupport::Image& image, const std::vector<unsigned char>& block) {
  std::vector<unsigned char> expected = image.original();
  // The empty check leaves the image unchanged for an empty block and keeps the modulo from
  // dividing by zero.
  for (size_t i = 0; i < expected.size() && !block.empty(); ++i) expected[i] ^= block[i % block.size()];
  return expected;
}

int32_t SavedBlob::int32At(size_t offset) const {
  int32_t value = 0;
  // Subtracting only after the first test keeps a huge offset from wrapping around. In 150 bytes
  // the last readable offset is 146.
  if (offset <= bytes.size() && sizeof value <= bytes.size() - offset) {
    std::memcpy(&value, bytes.data() + offset, sizeof value);
  }
  return value;
}

std::vector<unsigned char> SavedBlob::parameterBytes() const {
  const auto length = static_cast<size_t>(parameterLength());
  if (8 + length > bytes.size()) return {};
  return std::vector<unsigned char>(bytes.begin() + 8, bytes.begin() + 8 + length);
}

namespace {
// The stored length counts the closing zero byte, which is dropped here: a length of 10 at offset
// 132 gives the nine characters from 136.
std::string textAt(const std::vector<unsigned char>& bytes, size_t lengthAt, int32_t length) {
  if (length < 1 || lengthAt + 4 + static_cast<size_t>(length) > bytes.size()) return "<bad>";
  return std::string(reinterpret_cast<const char*>(bytes.data() + lengthAt + 4), static_cast<size_t>(length) - 1);
}
}  // namespace

std::string SavedBlob::modulePath() const {
  const size_t at = 8 + static_cast<size_t>(parameterLength());
  return textAt(bytes, at, int32At(at));
}

std::string SavedBlob::filterName() const {
  const size_t pathAt = 8 + static_cast<size_t>(parameterLength());
  const size_t at = pathAt + 4 + static_cast<size_t>(int32At(pathAt));
  return textAt(bytes, at, int32At(at));
}

// With 100 parameter bytes, a path length of 20 and a name length of 10, the path's length field
// is at 108, the name's at 132, and the fields end at 132 + 4 + 10 + 4 = 150. The last 4 are the
// saved id.
size_t SavedBlob::fieldsEnd() const {
  const size_t pathAt = 8 + static_cast<size_t>(parameterLength());
  const size_t nameAt = pathAt + 4 + static_cast<size_t>(int32At(pathAt));
  return nameAt + 4 + static_cast<size_t>(int32At(nameAt)) + 4;
}

int32_t SavedBlob::savedInstanceId() const { return int32At(fieldsEnd() - 4); }

std::vector<unsigned char> SavedBlob::descriptor() const {
  const size_t at = fieldsEnd();
  if (at + 12 > bytes.size()) return {};
  // Version 2 has one more four-byte field, the parameter kind, ahead of the descriptor.
  const size_t descriptorAt = at + (extensionVersion() == 2 ? 16 : 12);
  if (descriptorAt > bytes.size()) return {};
  return std::vector<unsigned char>(bytes.begin() + static_cast<long>(descriptorAt), bytes.end());
}

int32_t SavedBlob::extensionVersion() const { return fieldsEnd() + 12 <= bytes.size() ? int32At(fieldsEnd() + 4) : 0; }

int32_t SavedBlob::parameterKind() const { return extensionVersion() == 2 ? int32At(fieldsEnd() + 8) : 0; }

SavedBlob saveState(filterhost_host* host) {
  // Neither start value can pass for a result: the copy below needs a positive size, which only
  // the call can supply.
  unsigned char* blob = reinterpret_cast<unsigned char*>(1);
  int size = -7;
  filterhost_get_state(host, &blob, &size);
  SavedBlob saved;
  if (blob != nullptr && size > 0) saved.bytes.assign(blob, blob + size);
  filterhost_free_state(blob);
  return saved;
}

std::vector<unsigned char> makeBlob(const std::vector<unsigned char>& parameters, const std::string& path,
                                    const std::string& name, int32_t key) {
  std::vector<unsigned char> blob;
  auto put = [&blob](int32_t value) {
    const auto* raw = reinterpret_cast<const unsigned char*>(&value);
    blob.insert(blob.end(), raw, raw + 4);
  };
  const auto pathLength = static_cast<int32_t>(path.size() + 1);
  const auto nameLength = static_cast<int32_t>(name.size() + 1);
  // The 20 covers five four-byte integers: this total itself, the three lengths and the key.
  put(20 + static_cast<int32_t>(parameters.size()) + pathLength + nameLength);
  put(static_cast<int32_t>(parameters.size()));
  blob.insert(blob.end(), parameters.begin(), parameters.end());
  put(pathLength);
  // Copying from c_str() takes in the closing zero byte that pathLength counts.
  blob.insert(blob.end(), path.c_str(), path.c_str() + pathLength);
  put(nameLength);
  blob.insert(blob.end(), name.c_str(), name.c_str() + nameLength);
  put(key);
  return blob;
}

}  // namespace statetest
