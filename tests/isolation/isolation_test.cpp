// Filters run out of process through the C interface: the same output as in process, 32-bit
// modules in the 32-bit worker, plug-ins that crash, hang or end their process taking only their
// worker with them, and the plug-in's parameter block carried across runs and worker restarts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "filterhost/filterhost_c.h"
#include "isolation/IsolationSupport.h"

namespace {

using isolation::Picture;

class Host {
 public:
  explicit Host(const std::string& folder, bool outOfProcess) : host_(filterhost_create()) {
    filterhost_unload_filters(host_);
    if (outOfProcess) filterhost_set_isolation(host_, FILTERHOST_ISOLATION_OUT_OF_PROCESS);
    filterhost_load_filters(host_, folder.c_str());
  }
  ~Host() {
    filterhost_unload_filters(host_);
    filterhost_destroy(host_);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  filterhost_host* get() const { return host_; }

 private:
  filterhost_host* host_;
};

std::vector<unsigned char> runOnce(const std::string& folder, bool outOfProcess, const std::string& name,
                                   const Picture& source) {
  Host host(folder, outOfProcess);
  Picture picture = source;
  EXPECT_EQ(1, isolation::applyByName(host.get(), name, picture)) << name << ": " << filterhost_last_error(host.get());
  return picture.pixels;
}

bool haveWorker32() { return isolation::fileExists(isolation::samplePluginFolder(32) + "\\Invert.8bf"); }

// The image goes into the worker's section in bands while the worker already runs, and the
// result comes back from room after the image: a filter that reads the last rows first, one that
// never reads, and the samples, on images of one band and of several, give in both workers the
// bytes of the same run in process.
TEST(OutOfProcess, ImagesOfManyBandsGiveTheBytesOfARunInProcess) {
  struct Case {
    const char* folder;  // "hostile" or "samples"
    const char* filter;
  };
  const Case cases[] = {{"hostile", "Flip Rows"},
                        {"hostile", "Fills Without Reading"},
                        {"hostile", "Copy Through"},
                        {"samples", "Invert"},
                        {"samples", "Sepia"}};
  for (const int addressBits : {64, 32}) {
    if (addressBits == 32 && !haveWorker32()) continue;
    for (const auto& size : {std::pair{9, 7}, std::pair{700, 613}}) {
      const Picture source = isolation::patterned(size.first, size.second);
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.filter << ", " << size.first << " x " << size.second << ", " << addressBits
                                        << "-bit worker");
        const bool hostile = std::strcmp(c.folder, "hostile") == 0;
        const std::vector<unsigned char> inProcess = runOnce(
            hostile ? isolation::hostileFolder(64) : isolation::samplePluginFolder(64), false, c.filter, source);
        const std::string folder =
            hostile ? isolation::hostileFolder(addressBits) : isolation::samplePluginFolder(addressBits);
        EXPECT_EQ(inProcess, runOnce(folder, addressBits == 64, c.filter, source));
        if (std::strcmp(c.filter, "Flip Rows") == 0) {
          const size_t rowBytes = static_cast<size_t>(size.second) * 3;
          EXPECT_TRUE(std::equal(inProcess.begin(), inProcess.begin() + rowBytes, source.pixels.end() - rowBytes));
        }
        if (std::strcmp(c.filter, "Fills Without Reading") == 0) {
          EXPECT_EQ(inProcess, std::vector<unsigned char>(source.pixels.size(), 0x5A));
        }
      }
    }
  }
}

TEST(OutOfProcess, IsolationIsAPerHostSetting) {
  filterhost_host* host = filterhost_create();
  EXPECT_EQ(FILTERHOST_ISOLATION_IN_PROCESS, filterhost_get_isolation(host));
  EXPECT_EQ(1, filterhost_set_isolation(host, FILTERHOST_ISOLATION_OUT_OF_PROCESS));
  EXPECT_EQ(FILTERHOST_ISOLATION_OUT_OF_PROCESS, filterhost_get_isolation(host));
  EXPECT_EQ(0, filterhost_set_isolation(host, 5));
  EXPECT_EQ(FILTERHOST_ISOLATION_OUT_OF_PROCESS, filterhost_get_isolation(host));
  filterhost_host* copy = filterhost_clone(host);
  EXPECT_EQ(FILTERHOST_ISOLATION_OUT_OF_PROCESS, filterhost_get_isolation(copy));
  filterhost_host* other = filterhost_create();
  EXPECT_EQ(FILTERHOST_ISOLATION_IN_PROCESS, filterhost_get_isolation(other));
  EXPECT_EQ(0, filterhost_set_isolation(nullptr, FILTERHOST_ISOLATION_OUT_OF_PROCESS));
  filterhost_destroy(other);
  filterhost_destroy(copy);
  filterhost_destroy(host);
}

// The sample filters give the same bytes whether they run in process, in the 64-bit worker or,
// built for 32-bit, in the 32-bit worker.
TEST(OutOfProcess, SampleFiltersGiveTheSameOutputEverywhere) {
  const Picture source = isolation::patterned(150, 97);
  for (const char* name : {"Invert", "Greyscale", "Sepia"}) {
    SCOPED_TRACE(name);
    const std::vector<unsigned char> inProcess = runOnce(isolation::samplePluginFolder(64), false, name, source);
    EXPECT_NE(inProcess, source.pixels);
    EXPECT_EQ(inProcess, runOnce(isolation::samplePluginFolder(64), true, name, source));
    if (haveWorker32()) {
      EXPECT_EQ(inProcess, runOnce(isolation::samplePluginFolder(32), false, name, source));
    }
  }
}

TEST(OutOfProcess, ThirtyTwoBitModulesAreListedWithTheirAddressSize) {
  if (!haveWorker32()) GTEST_SKIP() << "no 32-bit build";
  Host thirtyTwo(isolation::samplePluginFolder(32), false);
  ASSERT_EQ(4, filterhost_filter_count(thirtyTwo.get()));
  const int invert = isolation::indexOf(thirtyTwo.get(), "Invert");
  ASSERT_GE(invert, 0);
  EXPECT_EQ(32, filterhost_filter_address_bits_at(thirtyTwo.get(), invert));
  EXPECT_EQ(0, filterhost_filter_address_bits_at(thirtyTwo.get(), 4));
  Host sixtyFour(isolation::samplePluginFolder(64), false);
  EXPECT_EQ(64, filterhost_filter_address_bits_at(sixtyFour.get(), isolation::indexOf(sixtyFour.get(), "Invert")));
}

struct HostileCase {
  const char* filter;
  unsigned timeoutMs;
  int result;            // the host's result code
  int otherResult;       // or this one
  const char* reported;  // a part of the error text
};

// Each case takes its worker down (or leaves it damaged, and it is ended): the call fails, the
// pixels stay as they were, the text names what happened, and the next run on the same host
// object works in a fresh worker.
// The timeouts of the other cases only keep a worker that hangs from hanging the test.
// A damaged heap either crashes the worker, or the worker finds it damaged after the run and
// reports a heap corruption; a fault its own guard caught it reports as the plug-in's crash. In
// both cases the worker is ended.
const HostileCase hostileCases[] = {
    {"Heap Smasher", 30000, FILTERHOST_WORKER_FAILED, FILTERHOST_PLUGIN_FAULT, "crashed"},
    {"Buffer Freer", 30000, FILTERHOST_WORKER_FAILED, FILTERHOST_PLUGIN_FAULT, "crashed"},
    {"Endless Loop", 1500, FILTERHOST_WORKER_FAILED, FILTERHOST_WORKER_FAILED,
     "the plug-in called nothing back for 1500 ms and its worker process was ended"},
    {"Process Exit", 30000, FILTERHOST_WORKER_FAILED, FILTERHOST_WORKER_FAILED,
     "the worker process exited (exit code 7)"},
    {"Stack Overflow", 30000, FILTERHOST_PLUGIN_FAULT, FILTERHOST_WORKER_FAILED, "stack overflow"},
};

void checkHostileCases(int addressBits) {
  Host host(isolation::hostileFolder(addressBits), true);
  ASSERT_EQ(11, filterhost_filter_count(host.get()));
  const Picture source = isolation::patterned(40, 30);
  for (const HostileCase& hostile : hostileCases) {
    SCOPED_TRACE(hostile.filter);
    filterhost_set_worker_timeout(host.get(), hostile.timeoutMs);
    Picture picture = source;
    EXPECT_EQ(0, isolation::applyByName(host.get(), hostile.filter, picture));
    EXPECT_EQ(source.pixels, picture.pixels);
    const int result = filterhost_last_result(host.get());
    EXPECT_TRUE(result == hostile.result || result == hostile.otherResult) << filterhost_last_error(host.get());
    EXPECT_NE(nullptr, std::strstr(filterhost_last_error(host.get()), hostile.reported))
        << filterhost_last_error(host.get());
    EXPECT_NE(nullptr, std::strstr(filterhost_last_error(host.get()), hostile.filter));
    filterhost_set_worker_timeout(host.get(), 0);
    Picture next = source;
    EXPECT_EQ(1, isolation::applyByName(host.get(), "Copy Through", next)) << filterhost_last_error(host.get());
    EXPECT_EQ(source.pixels, next.pixels);
    EXPECT_STREQ("", filterhost_last_error(host.get()));
  }
}

TEST(OutOfProcess, HostilePluginsTakeOnlyTheWorker) { checkHostileCases(64); }

TEST(OutOfProcess, HostileThirtyTwoBitPluginsTakeOnlyTheWorker) {
  if (!haveWorker32()) GTEST_SKIP() << "no 32-bit build";
  checkHostileCases(32);
}

// A parameter block of 64 KiB and more, larger than one read from the pipe, crosses in every
// run's reply and, after its worker died, in the restore into a fresh one: three runs give the
// first bytes of three runs in process, and the saved state holds the whole block.
TEST(OutOfProcess, AParameterBlockLargerThanAPipeReadCrossesBothWays) {
  const Picture source = isolation::patterned(8, 8);
  std::vector<unsigned char> expected;
  {
    Host local(isolation::hostileFolder(64), false);
    Picture picture = source;
    ASSERT_EQ(1, isolation::applyByName(local.get(), "Large Settings", picture));
    filterhost_image image = picture.image();
    expected.push_back(picture.pixels[0]);
    for (int run = 1; run < 3; ++run) {
      ASSERT_EQ(1, filterhost_reapply(local.get(), &image));
      expected.push_back(picture.pixels[0]);
    }
  }
  for (const int addressBits : {64, 32}) {
    if (addressBits == 32 && !haveWorker32()) continue;
    SCOPED_TRACE(addressBits);
    Host host(isolation::hostileFolder(addressBits), true);
    Picture picture = source;
    ASSERT_EQ(1, isolation::applyByName(host.get(), "Large Settings", picture)) << filterhost_last_error(host.get());
    EXPECT_EQ(expected[0], picture.pixels[0]);
    filterhost_image image = picture.image();
    ASSERT_EQ(1, filterhost_reapply(host.get(), &image));
    EXPECT_EQ(expected[1], picture.pixels[0]);
    unsigned char* blob = nullptr;
    int size = 0;
    filterhost_get_state(host.get(), &blob, &size);
    EXPECT_GT(size, 65539);
    filterhost_free_state(blob);
    filterhost_host* crasher = filterhost_clone(host.get());
    Picture scratch = source;
    EXPECT_EQ(0, isolation::applyByName(crasher, "Process Exit", scratch));
    filterhost_destroy(crasher);
    ASSERT_EQ(1, filterhost_reapply(host.get(), &image)) << filterhost_last_error(host.get());
    EXPECT_EQ(expected[2], picture.pixels[0]);
  }
}

// Settings Keeper counts its runs in its parameter block and writes the count into the first
// byte: reapply goes on counting, a saved state holds the count, and after its worker died the
// instance gets its block back in the fresh one.
void checkParameterBlockCarried(int addressBits) {
  Host host(isolation::hostileFolder(addressBits), true);
  Picture picture = isolation::patterned(8, 8);
  ASSERT_EQ(1, isolation::applyByName(host.get(), "Settings Keeper", picture));
  EXPECT_EQ(1, picture.pixels[0]);
  filterhost_image image = picture.image();
  ASSERT_EQ(1, filterhost_reapply(host.get(), &image));
  EXPECT_EQ(2, picture.pixels[0]);

  unsigned char* blob = nullptr;
  int size = 0;
  filterhost_get_state(host.get(), &blob, &size);
  ASSERT_NE(nullptr, blob);
  const unsigned char count[] = {2, 0, 0, 0};
  // totalSize, then the parameter block's length and bytes
  EXPECT_EQ(4, blob[4]);
  EXPECT_EQ(0, std::memcmp(blob + 8, count, sizeof count));
  filterhost_free_state(blob);

  // A clone shares the worker; its crash ends the worker that holds the counter.
  filterhost_host* crasher = filterhost_clone(host.get());
  Picture scratch = isolation::patterned(8, 8);
  EXPECT_EQ(0, isolation::applyByName(crasher, "Process Exit", scratch));
  filterhost_destroy(crasher);
  ASSERT_EQ(1, filterhost_reapply(host.get(), &image)) << filterhost_last_error(host.get());
  EXPECT_EQ(3, picture.pixels[0]);
}

TEST(OutOfProcess, ParameterBlockCarriedAcrossRunsAndWorkers) { checkParameterBlockCarried(64); }

TEST(OutOfProcess, ThirtyTwoBitParameterBlockCarriedAcrossRunsAndWorkers) {
  if (!haveWorker32()) GTEST_SKIP() << "no 32-bit build";
  checkParameterBlockCarried(32);
}

// A saved state does not depend on where the filter ran: restored in process it goes on from
// the count the worker reached, and the other way round.
TEST(OutOfProcess, SavedStatesRestoreOnEitherSide) {
  for (const bool savedOutOfProcess : {true, false}) {
    SCOPED_TRACE(savedOutOfProcess ? "saved out of process" : "saved in process");
    std::vector<unsigned char> saved;
    {
      Host host(isolation::hostileFolder(64), savedOutOfProcess);
      Picture picture = isolation::patterned(8, 8);
      ASSERT_EQ(1, isolation::applyByName(host.get(), "Settings Keeper", picture));
      unsigned char* blob = nullptr;
      int size = 0;
      filterhost_get_state(host.get(), &blob, &size);
      ASSERT_NE(nullptr, blob);
      saved.assign(blob, blob + size);
      filterhost_free_state(blob);
    }
    Host host(isolation::hostileFolder(64), !savedOutOfProcess);
    ASSERT_EQ(0, filterhost_set_state(host.get(), saved.data()));
    Picture picture = isolation::patterned(8, 8);
    filterhost_image image = picture.image();
    ASSERT_EQ(1, filterhost_reapply(host.get(), &image)) << filterhost_last_error(host.get());
    EXPECT_EQ(2, picture.pixels[0]);
  }
}

}  // namespace
