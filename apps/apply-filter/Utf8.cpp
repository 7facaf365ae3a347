// UTF-8 <-> UTF-16 through the system's converters.
#include "Utf8.h"

#include <windows.h>

#include <climits>

std::wstring widen(const std::string& utf8) {
  // Empty input is answered here because the converter treats a length of zero as an error, and
  // its lengths are int, so longer text gives an empty result too.
  if (utf8.empty() || utf8.size() > INT_MAX) return std::wstring();
  const int length = static_cast<int>(utf8.size());
  // The first call only measures. With an explicit length no terminator is counted: the two bytes
  // of "é" give needed = 1.
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (needed <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
  return wide;
}

std::string narrow(const std::wstring& wide) {
  if (wide.empty() || wide.size() > INT_MAX) return std::string();
  const int length = static_cast<int>(wide.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::string();
  std::string utf8(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), needed, nullptr, nullptr);
  return utf8;
}

// A null pointer must be caught before std::wstring is built from it, which would be undefined.
std::string narrow(const wchar_t* wide) { return wide ? narrow(std::wstring(wide)) : std::string(); }
