// One version everywhere: the header's macros, both interfaces' functions and the DLL's
// version resource (what Explorer and installers read) agree.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filterhost/FilterHost.h"
#include "filterhost/filterhost_c.h"

namespace {

// Reads the version resource from the file of the loaded DLL and compares it with the header's
// macros and the version functions. An empty result stands for any failure on the way, and the
// test stops there before querying the block.
std::vector<unsigned char> versionResource() {
  HMODULE library = GetModuleHandleW(L"filterhost.dll");
  wchar_t path[MAX_PATH];
  if (library == nullptr || GetModuleFileNameW(library, path, MAX_PATH) == 0) return {};
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  std::vector<unsigned char> data(size);
  // A size of 0 means no version information could be found.
  if (size == 0 || !GetFileVersionInfoW(path, 0, size, data.data())) return {};
  return data;
}

TEST(Version, HeaderFunctionsAndResourceAgree) {
  EXPECT_STREQ(FILTERHOST_VERSION_STRING, filterhost_version());
  EXPECT_STREQ(FILTERHOST_VERSION_STRING, getFilterHostVersion());
  EXPECT_EQ(std::to_string(FILTERHOST_VERSION_MAJOR) + "." + std::to_string(FILTERHOST_VERSION_MINOR) + "." +
                std::to_string(FILTERHOST_VERSION_PATCH),
            FILTERHOST_VERSION_STRING);
  EXPECT_EQ(FILTERHOST_VERSION_MAJOR * 10000 + FILTERHOST_VERSION_MINOR * 100 + FILTERHOST_VERSION_PATCH,
            FILTERHOST_VERSION);

  std::vector<unsigned char> data = versionResource();
  ASSERT_FALSE(data.empty());
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(static_cast<DWORD>(MAKELONG(FILTERHOST_VERSION_MINOR, FILTERHOST_VERSION_MAJOR)), fixed->dwFileVersionMS);
  EXPECT_EQ(static_cast<DWORD>(MAKELONG(0, FILTERHOST_VERSION_PATCH)), fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
  for (const wchar_t* key :
       {L"\\StringFileInfo\\040904B0\\FileVersion", L"\\StringFileInfo\\040904B0\\ProductVersion"}) {
    wchar_t* text = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), key, reinterpret_cast<void**>(&text), &length)) << key;
    EXPECT_EQ(std::wstring(L"" FILTERHOST_VERSION_STRING), std::wstring(text)) << key;
  }
}

}  // namespace
