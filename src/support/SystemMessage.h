// The system's own text for an error code, in UTF-8, as one sentence to go inside another.
#ifndef FILTERHOST_SUPPORT_SYSTEMMESSAGE_H
#define FILTERHOST_SUPPORT_SYSTEMMESSAGE_H

#include <string>

namespace support {

// Without its line end and closing full stop; empty when the system has no text for code.
std::string systemMessage(unsigned long code);

}  // namespace support

#endif
