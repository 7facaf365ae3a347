// Texts from a plug-in's resources (property-list names and categories, legacy names) as the
// catalog's UTF-8. Their bytes are in the code page of whoever built the plug-in; the module
// does not say which, so the bytes themselves and the resource's language decide.
#ifndef FILTERHOST_CATALOG_PLUGINTEXT_H
#define FILTERHOST_CATALOG_PLUGINTEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace catalog {

// ASCII and well-formed UTF-8 stay as they are (today's resource compilers write UTF-8, and a
// text in an older code page is almost never well-formed UTF-8 by chance). Other bytes are read
// in the ANSI code page of the resource's language (0x0411 Japanese: 932, 0x0408 Greek: 1253,
// 0x040C French: 1252), or, for a language-neutral resource, in the system's ANSI code page,
// which is what the plug-in's own Windows build showed. A byte with no character in that code
// page becomes U+FFFD.
std::string pluginTextToUtf8(std::string_view bytes, uint16_t languageId);

// The ANSI code page of a resource language; 0 when the language names none (neutral).
unsigned int codePageOfLanguage(uint16_t languageId);

}  // namespace catalog

#endif
