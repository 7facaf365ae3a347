// Calls every exported operation through the virtual table, from the public header alone,
// as an application built by another party would.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "filterhost/FilterHost.h"

#include "cxx11_application.h"

static_assert(offsetof(ImageBuffer, byteCount) == 0, "ImageBuffer::byteCount");
static_assert(offsetof(ImageBuffer, rows) == 4, "ImageBuffer::rows");
static_assert(offsetof(ImageBuffer, columns) == 8, "ImageBuffer::columns");
static_assert(offsetof(ImageBuffer, pixels) == 16, "ImageBuffer::pixels");
static_assert(sizeof(ImageBuffer) == 24, "ImageBuffer size");

TEST(ExportedInterface, NewHostIsEmpty) {
  FilterHost* host = getFilterHost();
  ASSERT_NE(host, nullptr);
  EXPECT_STREQ(host->getFilterName(), "");
  unsigned char pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ImageBuffer image{12, 2, 2, pixels};
  EXPECT_FALSE(host->reapply(&image));
  EXPECT_EQ(pixels[0], 1);
  unsigned char* blob = reinterpret_cast<unsigned char*>(0x1);
  int size = 77;
  host->getState(&blob, &size);
  EXPECT_EQ(blob, nullptr);
  EXPECT_EQ(size, 0);
  delete host;
}

TEST(ExportedInterface, EveryOperationThroughTheVirtualTable) {
  FilterHost* host = getFilterHost();
  host->unloadFilters();
  EXPECT_FALSE(host->filtersLoaded());
  host->loadFilters("Z:\\no\\such\\folder");
  EXPECT_TRUE(host->filtersLoaded());
  FilterHost* copy = host->clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, host);
  EXPECT_STREQ(copy->getFilterName(), "");
  // An empty catalog: no filter of any name can be restored.
  unsigned char blob[] = {0x17, 0, 0, 0,          // totalSize 23
                          0,    0, 0, 0,          // no parameter bytes
                          1,    0, 0, 0, 0,       // module path: empty
                          2,    0, 0, 0, 'x', 0,  // name "x"
                          0,    0, 0, 0};         // savedInstanceId 0
  EXPECT_EQ(host->setState(blob), -2);
  EXPECT_STREQ(host->getFilterName(), "");
  delete copy;
  // Destroying a host object leaves the catalog alone.
  EXPECT_TRUE(host->filtersLoaded());
  host->unloadFilters();
  EXPECT_FALSE(host->filtersLoaded());
  delete host;
}

// The base class's constructors, assignment and destructor come from the DLL's exports: an
// application deriving from it links only when they are exported.
class ApplicationHost : public FilterHost {
 public:
  FilterHost* clone() override { return new ApplicationHost(*this); }
  bool selectAndApply(ImageBuffer*, HWND) override { return false; }
  bool reapply(ImageBuffer*) override { return false; }
  const char* getFilterName() override { return "application"; }
  int setState(const unsigned char*) override { return -2; }
  void getState(unsigned char** blob, int* size) override {
    *blob = nullptr;
    *size = 0;
  }
  void loadFilters(const char*) override {}
  void unloadFilters() override {}
  bool filtersLoaded() override { return false; }
};

TEST(ExportedInterface, BaseClassMembersAreExported) {
  ApplicationHost first;
  ApplicationHost second(first);
  second = first;
  FilterHost* copy = second.clone();
  EXPECT_STREQ(copy->getFilterName(), "application");
  delete copy;
}

TEST(ExportedInterface, UsableFromCxx11Code) { EXPECT_STREQ(nameOfNewHost(), ""); }
