// Lists the filters of a folder, then inverts a small RGBA picture held as a bottom-up bitmap with
// the "Invert" filter, once in this process and once in a worker process, with a progress
// listener.
//   example-cpp PLUGIN_FOLDER
#include <cstdio>
#include <cstring>
#include <memory>

#include <filterhost/FilterHost.h>

namespace {

struct HostDeleter {
  void operator()(FilterHost* host) const { delete host; }
};
using Host = std::unique_ptr<FilterHost, HostDeleter>;

class LastProgress : public FilterHostListener {
 public:
  void progress(const char*, int done, int total) override {
    done_ = done;
    total_ = total;
  }
  bool completed() const { return total_ > 0 && done_ == total_; }

 private:
  int done_ = 0;
  int total_ = 0;
};

int findFilter(FilterHost& host, const char* name) {
  for (int i = 0; i < host.filterCount(); ++i)
    if (std::strcmp(host.filterNameAt(i), name) == 0) return i;
  return -1;
}

// Inverts a 3 x 2 RGBA picture (rows padded to 16 bytes, bottom row first) with filter index;
// alpha stays as it is for a filter that does not filter transparency. 0 on success.
int invertPicture(FilterHost& host, int index, const char* where) {
  unsigned char pixels[2 * 16] = {};
  for (int row = 0; row < 2; ++row)
    for (int byte = 0; byte < 12; ++byte) pixels[row * 16 + byte] = static_cast<unsigned char>(row * 50 + byte * 7);
  ImageDescription image = {};
  image.width = 3;
  image.height = 2;
  image.rowBytes = 16;
  image.bottomUp = 1;
  image.layout = imageLayoutRGBA;
  image.bitsPerChannel = 8;
  image.pixels = pixels;
  LastProgress progress;
  host.setListener(&progress);
  const bool ran = host.selectFilter(index) && host.reapplyImage(&image, nullptr);
  host.setListener(nullptr);
  if (!ran) {
    std::printf("%s: the run failed: %s\n", where, host.lastError());
    return 1;
  }
  for (int row = 0; row < 2; ++row) {
    for (int byte = 0; byte < 16; ++byte) {
      const unsigned char before = byte < 12 ? static_cast<unsigned char>(row * 50 + byte * 7) : 0;
      const bool alphaOrPadding = byte % 4 == 3 || byte >= 12;
      const unsigned char expected = alphaOrPadding ? before : static_cast<unsigned char>(255 - before);
      if (pixels[row * 16 + byte] != expected) {
        std::printf("%s: row %d byte %d is %d, not %d\n", where, row, byte, pixels[row * 16 + byte], expected);
        return 1;
      }
    }
  }
  std::printf("%s: inverted%s\n", where, progress.completed() ? ", progress at 100 %" : ", progress incomplete");
  return progress.completed() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: example-cpp PLUGIN_FOLDER\n");
    return 2;
  }
  std::printf("filterhost %s\n", getFilterHostVersion());
  Host host(getFilterHost());
  if (!host) return 1;
  FilterLoadCounts counts = {};
  if (!host->loadFiltersCounted(argv[1], &counts)) {
    std::printf("cannot load the filters: %s\n", host->lastError());
    return 1;
  }
  std::printf("%d filters, %d files refused\n", counts.filters, counts.refused);
  for (int i = 0; i < host->filterCount(); ++i)
    std::printf("%d: %s | %s | %d-bit\n", i, host->filterNameAt(i), host->filterCategoryAt(i),
                host->filterAddressBitsAt(i));
  const int invert = findFilter(*host, "Invert");
  if (invert < 0) {
    std::printf("no filter named Invert\n");
    return 1;
  }
  int failed = invertPicture(*host, invert, "in process");
  // Out of process: the run goes to filterhost-worker.exe, beside filterhost.dll.
  Host isolated(getFilterHost());
  isolated->setIsolation(FilterHostIsolation::outOfProcess);
  failed |= invertPicture(*isolated, invert, "in a worker process");
  isolated.reset();
  host->unloadFilters();
  return failed;
}
