// Conversions between the UTF-8 texts of the library and its tool and the wide texts of the
// platform's calls. A text that is not valid UTF-8 is taken in the ANSI code page, as callers
// wrote it before.
#ifndef FILTERHOST_SUPPORT_WIDETEXT_H
#define FILTERHOST_SUPPORT_WIDETEXT_H

#include <string>
#include <string_view>

namespace support {

std::wstring toWide(std::string_view text);
std::string toUtf8(std::wstring_view text);

}  // namespace support

#endif
