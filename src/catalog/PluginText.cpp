// Code-page conversion of plug-in texts through the platform's tables.
#include "catalog/PluginText.h"

#include <windows.h>

#include "support/portable/Utf8Text.h"
#include "support/WideText.h"

namespace catalog {

unsigned int codePageOfLanguage(uint16_t languageId) {
  if (PRIMARYLANGID(languageId) == LANG_NEUTRAL || PRIMARYLANGID(languageId) == LANG_INVARIANT) return 0;
  DWORD codePage = 0;
  const int written =
      GetLocaleInfoW(MAKELCID(languageId, SORT_DEFAULT), LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                     reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(wchar_t));
  // Languages written only in Unicode report code page 0 (CP_ACP).
  return written > 0 && codePage != CP_ACP && codePage != CP_UTF8 ? codePage : 0;
}

std::string pluginTextToUtf8(std::string_view bytes, uint16_t languageId) {
  if (support::utf8::isAscii(bytes) || support::utf8::isWellFormed(bytes)) return std::string(bytes);
  unsigned int codePage = codePageOfLanguage(languageId);
  if (codePage == 0) codePage = GetACP();
  // A system whose ANSI code page is UTF-8 cannot read these bytes: the most common legacy
  // code page of plug-ins serves instead.
  if (codePage == CP_UTF8) codePage = 1252;
  const int length = static_cast<int>(bytes.size());
  int needed = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
  if (needed <= 0) {
    codePage = 1252;
    needed = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
  }
  if (needed <= 0) {
    std::string replaced;
    for (char c : bytes) replaced += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xEF\xBF\xBD";
    return replaced;
  }
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), length, wide.data(), needed);
  return support::toUtf8(wide);
}

}  // namespace catalog
