// Builds small module files in memory for the PE reader's tests: headers, a code section, an
// export table and a resource tree, laid out as a linker would, with the offsets of the parts a
// test damages on purpose.
#ifndef FILTERHOST_TESTS_NATIVE_PEBUILDER_H
#define FILTERHOST_TESTS_NATIVE_PEBUILDER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace petest {

// A resource type or name: a number when text is empty.
struct Id {
  uint16_t number = 0;
  std::string text;
  Id(uint16_t n) : number(n) {}   // NOLINT: numbers and texts read alike in tables
  Id(const char* t) : text(t) {}  // NOLINT
};

struct ResourceSpec {
  Id type;
  Id name;
  uint16_t language = 0;
  std::vector<std::byte> data;
};

struct ModuleSpec {
  bool is64Bit = true;
  uint16_t machine = 0x8664;
  std::string moduleName = "fixture.8bf";                       // the export table's own name
  std::vector<std::string> exports;                             // each leads to code
  std::vector<std::pair<std::string, std::string>> forwarders;  // name, "module.function"
  std::vector<ResourceSpec> resources;
};

struct BuiltModule {
  std::vector<std::byte> bytes;
  size_t peOffset = 0;  // the "PE\0\0" signature
  size_t optionalHeader = 0;
  size_t sectionTable = 0;
  size_t exportDirectory = 0;  // file offsets; 0 when there is none
  size_t resourceDirectory = 0;
  uint32_t exportRva = 0;
  uint32_t resourceRva = 0;

  void put32(size_t offset, uint32_t value);
  void put16(size_t offset, uint16_t value);
  uint32_t get32(size_t offset) const;
};

BuiltModule buildModule(const ModuleSpec& spec);

std::vector<std::byte> bytesOf(const std::string& text);

}  // namespace petest

#endif
