// apply-filter's texts are UTF-8; the Windows calls it makes take UTF-16. These convert between
// the two, at the edge where a text meets a wide call.
#ifndef APPLY_FILTER_UTF8_H
#define APPLY_FILTER_UTF8_H

#include <string>

// Malformed UTF-8 sequences become U+FFFD rather than failing: a path with them names no file,
// which the call that uses it reports.
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);
std::string narrow(const wchar_t* wide);

#endif
