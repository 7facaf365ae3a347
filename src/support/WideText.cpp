// Through the system's converters, which count in int: longer texts convert to nothing.
#include "support/WideText.h"

#include <windows.h>

#include <climits>

std::wstring support::toWide(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  // UTF-8 goes first and strictly: a lone byte 0xE9 makes the measuring call fail, and the loop
  // moves on to the ANSI code page. Without the flag, bad bytes would be replaced and the fallback
  // never reached.
  for (UINT codePage : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
    const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int needed = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
    if (needed <= 0) continue;
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), needed);
    return wide;
  }
  return {};
}

std::string support::toUtf8(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  // Measures first; with an explicit length no terminator is counted. Flags of 0 let an unpaired
  // surrogate become U+FFFD instead of failing.
  const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string utf8(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), needed, nullptr, nullptr);
  return utf8;
}
