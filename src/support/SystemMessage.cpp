/*
 * Looks up a Windows error code's message, converts it to UTF-8 and trims its end.
 */
#include "support/SystemMessage.h"

#include <windows.h>

#include "support/WideText.h"

std::string support::systemMessage(unsigned long code) {
  wchar_t* text = nullptr;
  // Inserts such as %1 stay unexpanded, as no arguments are passed; the system allocates the
  // buffer, hence LocalFree.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? support::toUtf8(std::wstring_view(text, length)) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message;
}
