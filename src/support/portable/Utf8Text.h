// Checks on UTF-8 texts, without the platform: whether bytes are well-formed UTF-8, and where a
// text may be cut to fit a byte buffer without splitting a character.
#ifndef FILTERHOST_SUPPORT_UTF8TEXT_H
#define FILTERHOST_SUPPORT_UTF8TEXT_H

#include <cstddef>
#include <string_view>

namespace support::utf8 {

// Well-formed UTF-8 as the standard defines it: no overlong forms, no surrogates, nothing
// above U+10FFFF, no cut sequence.
bool isWellFormed(std::string_view text);

bool isAscii(std::string_view text);

// The longest length <= limit at which text can be cut without splitting a multi-byte
// sequence: limit itself unless a sequence straddles it.
size_t cutLength(std::string_view text, size_t limit);

}  // namespace support::utf8

#endif
