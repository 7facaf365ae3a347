// Runs apply-filter.exe as a child process, as a user's shell would, and collects its exit code
// and its output; plus the image files the tests feed it and read back.
#ifndef FILTERHOST_TESTS_CLI_CLIPROCESS_H
#define FILTERHOST_TESTS_CLI_CLIPROCESS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cli {

struct Outcome {
  int exitCode = -1;
  std::string out;  // standard output, CR LF as printed
  std::string err;  // standard error
};

// UTF-8 to the platform's wide texts, for names outside the ANSI code page.
std::wstring widen(const std::string& utf8);

// Runs bin/apply-filter.exe with the arguments (UTF-8, each quoted), in folder (empty: inherited).
// whileRunning, when given, is called on its own thread with the child's main thread id (where
// its dialogs open) while the child runs.
Outcome runTool(const std::vector<std::string>& arguments, const std::string& folder = "",
                const std::function<void(unsigned long threadId)>& whileRunning = {});
// The same for another copy of the tool (or any program) at program.
Outcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& folder = "",
                   const std::function<void(unsigned long threadId)>& whileRunning = {});

struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;  // as stored in the file: 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
  std::vector<uint8_t> pixels;
};

// A width x height test picture with channels per pixel whose bytes all differ.
Image patternImage(int width, int height, int channels);
// Writes by extension: png, bmp, tga, jpg. True on success.
bool writeImage(const std::string& path, const Image& image);
// Reads a file back with the channels it has; empty pixels when unreadable.
Image readImage(const std::string& path);
// The decoded pixels widened to wanted channels (3 or 4), as the tool sees the file.
Image readImageAs(const std::string& path, int wanted);

std::vector<uint8_t> fileBytes(const std::string& path);
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Names (UTF-8) of the files in folder (no . and ..). Paths here are UTF-8 too.
std::vector<std::string> folderEntries(const std::string& folder);

// A saved state with these fields, laid out as the library writes them (saved instance id 0).
std::vector<uint8_t> stateBlob(const std::vector<uint8_t>& parameters, const std::string& modulePath,
                               const std::string& filterName);
// A saved state for the sample Colour Balance filter with the given shifts.
std::vector<uint8_t> colourBalanceState(int red, int green, int blue);

}  // namespace cli

#endif
