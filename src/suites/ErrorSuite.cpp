// The error suite: the text a plug-in gives for its failure, written where the record's
// errorString points during the run, so that it reaches the run's report (cleaned, and with the
// code the plug-in returned) just as a text the plug-in wrote there itself.
#include <cstring>

#include "run/CurrentRun.h"
#include "run/RunContext.h"
#include "suites/Suites.h"

namespace suites {
namespace {

// The run's error text as a length-prefixed string, cut to the 255 characters it holds.
SPErr setErrorText(const char* text, size_t length) noexcept {
  RunContext* run = currentRun();
  if (run == nullptr || run->errorText == nullptr) return kSPBadParameterError;
  if (length > 255) length = 255;
  std::memmove(run->errorText + 1, text, length);
  run->errorText[0] = static_cast<char>(length);
  return kSPNoError;
}

SPErr setErrorFromPString(const unsigned char* text) noexcept {
  if (text == nullptr) return kSPBadParameterError;
  return setErrorText(reinterpret_cast<const char*>(text + 1), text[0]);
}

SPErr setErrorFromCString(const char* text) noexcept {
  if (text == nullptr) return kSPBadParameterError;
  return setErrorText(text, strnlen(text, 255));
}

// A ZString comes from the string suite, which this host does not offer: no plug-in holds one
// that is the host's.
SPErr setErrorFromZString(const void* text) noexcept {
  if (text == nullptr) return kSPBadParameterError;
  return kSPUnimplementedError;
}

}  // namespace

const ErrorSuite1 errorSuite1 = {setErrorFromPString, setErrorFromCString, setErrorFromZString};

}  // namespace suites
