// The batch protocol of 'apply-filter serve', on standard input and output, both binary.
//
// Each request is one line of JSON (UTF-8, ended by "\n"), an object with an "op"; some are
// followed by a payload of exactly as many raw bytes as their "bytes" field says. Each request
// gets one answer line, {"ok": true, ...} or {"ok": false, "error": "<the tool's message>"},
// followed by a payload when its "bytes" says so. Requests are answered in order, one at a time.
//   {"op":"list"}                      -> {"ok":true,"filters":[{"index","name","category",
//                                          "module","bits"}...]}
//   {"op":"preset","bytes":N} + JSON   -> a preset document (docs/presets.md) made a saved state:
//                                          {"ok":true,"filter":NAME,"bytes":M} + the state's bytes
//   {"op":"state","bytes":N} + blob    -> the saved state (a state file's bytes) that the
//                                          following requests apply: {"ok":true,"filter":NAME}
//   {"op":"apply","width":W,"height":H,"layout":L,"bits":B,"bytes":N[,"mask_bytes":M]
//    [,"name":TEXT]} + pixels [+ mask] -> {"ok":true,"bytes":N} + the filtered pixels
//       L: "rgb", "bgr", "rgba", "bgra", "grey" or "grey-alpha"; B: 8 or 16 (native-endian
//       16-bit samples, 0..65535); the pixels packed, top row first. The mask, when given, is one
//       byte a pixel (255: the filter's result, 0: the pixel as it was). "name" names the image in
//       messages.
//   {"op":"run","input":PATH,"output":PATH} -> {"ok":true,"milliseconds":T,"note":TEXT}
//       an image file filtered into an output file, as 'run' does it (the output replaced
//       atomically only after the filter succeeded)
//   {"op":"quit"}                      -> {"ok":true}, and the process ends
// A failed request leaves the process ready for the next one. A request line that is not JSON
// is answered with an error too; the stream can only be lost by a payload shorter than announced,
// which ends the process with exit code 1.
#include "BatchServer.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ImageJob.h"
#include "FileSystem.h"
#include "FilterSession.h"
#include "StateFile.h"
#include "ToolError.h"
#include "filterhost/filterhost_c.h"

namespace {

using nlohmann::json;

// The longest request line: far above any path or state request, so that a stray binary stream
// is refused instead of being gathered without end.
constexpr size_t longestLine = 1 << 20;

// The stream broke: a payload or line ended early, or the answer could not be written.
struct StreamLost {};

class Input {
 public:
  explicit Input(HANDLE handle) : handle_(handle), buffer_(64 * 1024) {}

  // The next line without its "\n" (and "\r"); nullopt at the end of the input.
  std::optional<std::string> line() {
    std::string text;
    for (;;) {
      if (next_ == end_ && !fill()) {
        if (text.empty()) return std::nullopt;
        throw StreamLost{};
      }
      const char* start = buffer_.data() + next_;
      const void* newline = std::memchr(start, '\n', end_ - next_);
      const size_t take = newline ? static_cast<const char*>(newline) - start : end_ - next_;
      text.append(start, take);
      next_ += take;
      if (newline) {
        ++next_;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        return text;
      }
      if (text.size() > longestLine) throw StreamLost{};
    }
  }

  void bytes(uint8_t* target, size_t count) {
    const size_t buffered = std::min(count, end_ - next_);
    std::memcpy(target, buffer_.data() + next_, buffered);
    next_ += buffered;
    size_t done = buffered;
    while (done < count) {
      DWORD got = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 24));
      if (!ReadFile(handle_, target + done, chunk, &got, nullptr) || got == 0) throw StreamLost{};
      done += got;
    }
  }

 private:
  bool fill() {
    DWORD got = 0;
    if (!ReadFile(handle_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &got, nullptr) || got == 0) return false;
    next_ = 0;
    end_ = got;
    return true;
  }

  HANDLE handle_;
  std::vector<char> buffer_;
  size_t next_ = 0, end_ = 0;
};

void writeAll(HANDLE handle, const void* data, size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < count) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 24));
    if (!WriteFile(handle, bytes + done, chunk, &wrote, nullptr) || wrote == 0) throw StreamLost{};
    done += wrote;
  }
}

void answer(HANDLE out, const json& reply, const std::vector<uint8_t>* payload = nullptr) {
  const std::string line = reply.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  writeAll(out, line.data(), line.size());
  if (payload != nullptr) writeAll(out, payload->data(), payload->size());
}

// A request that cannot be served; answered with its message.
struct Refused {
  std::string message;
};

int layoutNamed(const std::string& name) {
  static const struct {
    const char* name;
    int layout;
  } layouts[] = {{"rgb", FILTERHOST_LAYOUT_RGB},   {"bgr", FILTERHOST_LAYOUT_BGR},
                 {"rgba", FILTERHOST_LAYOUT_RGBA}, {"bgra", FILTERHOST_LAYOUT_BGRA},
                 {"grey", FILTERHOST_LAYOUT_GREY}, {"grey-alpha", FILTERHOST_LAYOUT_GREY_ALPHA}};
  for (const auto& entry : layouts)
    if (name == entry.name) return entry.layout;
  throw Refused{"unknown layout '" + name + "' (rgb, bgr, rgba, bgra, grey or grey-alpha)"};
}

// A field of the request, or a refusal naming it.
template <typename T>
T field(const json& request, const char* name) {
  const auto found = request.find(name);
  if (found == request.end()) throw Refused{std::string("the request has no \"") + name + "\""};
  try {
    return found->get<T>();
  } catch (const json::exception&) {
    throw Refused{std::string("the request's \"") + name + "\" has the wrong type"};
  }
}

// A byte count of a payload, which the request must announce correctly for the stream to go on.
size_t payloadSize(const json& request, const char* name) {
  const auto found = request.find(name);
  if (found == request.end()) return 0;
  if (!found->is_number_unsigned() ||
      found->get<unsigned long long>() > static_cast<unsigned long long>(largestByteCount))
    throw StreamLost{};
  return found->get<size_t>();
}

std::string messageOf(const ToolError& error) {
  return error.subject.empty() ? error.cause : error.subject + ": " + error.cause;
}

class Server {
 public:
  Server(const Options& options, HANDLE in, HANDLE out)
      : options_(options),
        input_(in),
        out_(out),
        session_(options.plugins, options.recursive, false, options.isolate) {}

  // false after "quit" or at the end of the input.
  bool serveOne() {
    const std::optional<std::string> line = input_.line();
    if (!line) return false;
    if (line->empty()) return true;
    json request;
    try {
      request = json::parse(*line);
    } catch (const json::exception& error) {
      answer(out_, {{"ok", false}, {"error", std::string("the request is not JSON: ") + error.what()}});
      return true;
    }
    if (!request.is_object()) {
      answer(out_, {{"ok", false}, {"error", "the request is not a JSON object"}});
      return true;
    }
    // The payloads are read whatever the outcome, so that the next request starts where it should.
    std::vector<uint8_t> payload(payloadSize(request, "bytes"));
    input_.bytes(payload.data(), payload.size());
    std::vector<uint8_t> mask(payloadSize(request, "mask_bytes"));
    input_.bytes(mask.data(), mask.size());
    try {
      const std::string op = field<std::string>(request, "op");
      if (op == "quit") {
        answer(out_, {{"ok", true}});
        return false;
      }
      if (op == "list") return list(), true;
      if (op == "state") return restore(payload), true;
      if (op == "preset") return presetToState(payload), true;
      if (op == "apply") return apply(request, payload, mask), true;
      if (op == "run") return run(request), true;
      throw Refused{"unknown op '" + op + "' (list, preset, state, apply, run or quit)"};
    } catch (const Refused& refused) {
      answer(out_, {{"ok", false}, {"error", refused.message}});
    } catch (const ToolError& error) {
      answer(out_, {{"ok", false}, {"error", messageOf(error)}});
    } catch (const std::bad_alloc&) {
      answer(out_, {{"ok", false}, {"error", "out of memory"}});
    }
    return true;
  }

 private:
  void list() {
    json filters = json::array();
    for (const CatalogRow& row : session_.catalog())
      filters.push_back({{"index", row.index},
                         {"name", row.name},
                         {"category", row.category},
                         {"module", row.module},
                         {"bits", row.addressBits}});
    answer(out_, {{"ok", true}, {"filters", filters}});
  }

  void restore(const std::vector<uint8_t>& blob) {
    char why[256] = "";
    const OpenState state(blob.size() > 0x7FFFFFFF
                              ? nullptr
                              : filterhost_state_open(blob.data(), static_cast<int>(blob.size()), why, sizeof why));
    if (state.get() == nullptr) throw Refused{std::string("not a saved filter state: ") + why};
    session_.restore("state", blob, filterhost_state_filter_name(state.get()));
    settings_ = imageSettings(options_, session_);
    answer(out_, {{"ok", true}, {"filter", session_.filterName()}});
  }

  void presetToState(const std::vector<uint8_t>& text) {
    char why[600] = "";
    const OpenState state(text.size() > 0x7FFFFFFF
                              ? nullptr
                              : filterhost_state_from_preset(reinterpret_cast<const char*>(text.data()),
                                                             static_cast<int>(text.size()), why, sizeof why));
    if (state.get() == nullptr) throw Refused{std::string("preset:") + why};
    const SavedState saved = savedStateOf(state, "preset");
    answer(out_, {{"ok", true}, {"filter", saved.filterName}, {"bytes", saved.blob.size()}}, &saved.blob);
  }

  void requireFilter() const {
    if (!settings_) throw Refused{"no filter yet: send a \"state\" request first"};
  }

  void apply(const json& request, std::vector<uint8_t>& pixels, const std::vector<uint8_t>& mask) {
    requireFilter();
    const auto name = request.find("name");
    const std::string subject = name != request.end() && name->is_string() ? name->get<std::string>() : "image";
    // Read wide, so that a number beyond an int is refused rather than wrapped into range.
    const long long width = field<long long>(request, "width"), height = field<long long>(request, "height");
    if (width <= 0 || height <= 0 || width > largestSide || height > largestSide)
      throw Refused{subject + ": the image is " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels; filters take 1 to " + std::to_string(largestSide) + " pixels a side"};
    Picture picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.layout = layoutNamed(field<std::string>(request, "layout"));
    const long long bits = field<long long>(request, "bits");
    if (bits != 8 && bits != 16) throw Refused{"\"bits\" is 8 or 16"};
    picture.bitsPerChannel = static_cast<int>(bits);
    const unsigned long long expected = static_cast<unsigned long long>(picture.rowBytes()) * picture.height;
    if (pixels.size() != expected)
      throw Refused{subject + ": " + std::to_string(pixels.size()) + " bytes of pixels for " +
                    std::to_string(expected) + " (width x height x bytes a pixel)"};
    const unsigned long long pixelCount = static_cast<unsigned long long>(picture.width) * picture.height;
    if (!mask.empty() && mask.size() != pixelCount)
      throw Refused{subject + ": the mask has " + std::to_string(mask.size()) + " bytes for " +
                    std::to_string(pixelCount) + " pixels"};
    picture.samples = std::move(pixels);
    session_.apply(picture, mask.empty() ? nullptr : &mask, subject);
    answer(out_, {{"ok", true}, {"bytes", picture.samples.size()}}, &picture.samples);
  }

  void run(const json& request) {
    requireFilter();
    const std::string input = field<std::string>(request, "input");
    const std::string output = field<std::string>(request, "output");
    const auto started = std::chrono::steady_clock::now();
    const std::string absoluteInput = files::absolutePath(input), absoluteOutput = files::absolutePath(output);
    checkPictureFile(absoluteInput, formatForOutput(absoluteOutput));
    const std::string note = filterImage(session_, input, absoluteInput, absoluteOutput, *settings_);
    const long long milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    answer(out_, {{"ok", true}, {"milliseconds", milliseconds}, {"note", note}});
  }

  const Options& options_;
  Input input_;
  HANDLE out_;
  FilterSession session_;
  std::optional<ImageSettings> settings_;
};

}  // namespace

int serveRequests(const Options& options) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  Server server(options, in, out);
  try {
    while (server.serveOne()) {}
  } catch (const StreamLost&) {
    std::fprintf(stderr, "apply-filter: serve: the request stream broke off\n");
    return 1;
  }
  return 0;
}
