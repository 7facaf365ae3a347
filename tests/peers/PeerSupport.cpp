// Helpers of the real plug-in tests.
#include "PeerSupport.h"

#include "support/TestImage.h"
#include "support/TestSupport.h"

namespace peers {

std::string folder() {
  // The build passes the folder as a path of the build machine, which Wine shows on drive Z.
  std::string path = std::string("Z:") + FILTERHOST_PEERS64_FOLDER;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  return path;
}

int indexOfModule(filterhost_host* host, const std::string& fileName) {
  for (int index = 0, count = filterhost_filter_count(host); index < count; ++index) {
    const std::string module = filterhost_filter_module_at(host, index);
    const size_t slash = module.find_last_of("\\/");
    if (module.substr(slash == std::string::npos ? 0 : slash + 1) == fileName) return index;
  }
  return -1;
}

std::vector<unsigned char> testImage() { return testsupport::Image(imageRows, imageColumns).original(); }

std::vector<unsigned char> savedState(filterhost_host* host) {
  unsigned char* blob = nullptr;
  int size = 0;
  filterhost_get_state(host, &blob, &size);
  std::vector<unsigned char> bytes;
  if (blob != nullptr && size > 0) bytes.assign(blob, blob + size);
  filterhost_free_state(blob);
  return bytes;
}

int restoreElsewhere(const std::vector<unsigned char>& blob, std::vector<unsigned char>* output) {
  const std::string scratch = testsupport::scratchFolder("peers");
  const std::string blobFile = scratch + "\\saved.blob";
  const std::string outputFile = scratch + "\\output.rgb";
  if (!testsupport::writeFile(blobFile, blob)) return -2;
  // A dialog in the second process would wait for a user who never comes: that is a failure.
  const int exitCode = testsupport::runRestorer(folder(), blobFile, outputFile, "-", 60000);
  *output = testsupport::readFile(outputFile);
  return exitCode;
}

std::string controlText(HWND dialog, int id) {
  char text[1024] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

}  // namespace peers
