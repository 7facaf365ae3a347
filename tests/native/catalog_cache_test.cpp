// The catalog cache's bytes: what is written reads back equal, and every damage refuses the
// whole cache (never a part of it), read from a buffer of exactly its size.
#include <gtest/gtest.h>

#include <cstring>

#include "catalog/portable/CatalogCache.h"

namespace {

using catalog::CachedModule;

const uint16_t amd64 = 0x8664;

std::vector<CachedModule> sample() {
  CachedModule listed;
  listed.path = "C:\\Filters\\blur.8bf";
  listed.size = 123456;
  listed.modified = 0x01D9'0000'1234'5678ull;
  listed.report.filters = {{"Blur", "PluginMain", "Soft"}, {"", "ENTRYPOINT", ""}};
  listed.report.filters[0].straightCases = 0x7B;
  listed.report.filters[0].refusedCases = 0x04;
  listed.report.filters[0].noCopyCases = 0x45;
  CachedModule refused;
  refused.path = "C:\\Filters\\old.8bf";
  refused.size = 0;
  refused.modified = 1;
  refused.report.refusal = "32-bit";
  return {listed, refused};
}

std::optional<std::vector<CachedModule>> decodeExact(const std::vector<std::byte>& bytes) {
  const std::vector<std::byte> owner(bytes);
  return catalog::decodeCache(owner, amd64);
}

TEST(CatalogCache, RoundTrip) {
  const auto bytes = catalog::encodeCache(sample(), amd64);
  EXPECT_EQ(decodeExact(bytes), sample());
  EXPECT_EQ(catalog::encodeCache(*decodeExact(bytes), amd64), bytes);
  // A 32-bit module listed for the 32-bit worker keeps its address size.
  CachedModule thirtyTwo = sample()[0];
  thirtyTwo.addressBits = 32;
  const auto withThirtyTwo = catalog::encodeCache({thirtyTwo}, amd64);
  ASSERT_TRUE(decodeExact(withThirtyTwo));
  EXPECT_EQ(decodeExact(withThirtyTwo)->at(0).addressBits, 32);
  // So does a module with a .NET runtime header its mark.
  CachedModule managed = sample()[0];
  managed.report.managed = true;
  const auto withManaged = catalog::encodeCache({managed}, amd64);
  ASSERT_TRUE(decodeExact(withManaged));
  EXPECT_TRUE(decodeExact(withManaged)->at(0).report.managed);
  EXPECT_FALSE(decodeExact(catalog::encodeCache({sample()[0]}, amd64))->at(0).report.managed);
  const auto empty = catalog::encodeCache({}, amd64);
  EXPECT_EQ(decodeExact(empty), std::vector<CachedModule>{});
}

void put32(std::vector<std::byte>& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }

// Rewrites the checksum so that a damage to the structure is found by the structure's checks.
void reseal(std::vector<std::byte>& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 32; i < bytes.size(); ++i) {
    hash ^= std::to_integer<uint8_t>(bytes[i]);
    hash *= 0x100000001b3ull;
  }
  const uint64_t payload = bytes.size() - 32;
  std::memcpy(&bytes[16], &payload, 8);
  std::memcpy(&bytes[24], &hash, 8);
}

struct Damage {
  const char* what;
  void (*apply)(std::vector<std::byte>&);
};
void PrintTo(const Damage& c, std::ostream* out) { *out << c.what; }

const Damage damages[] = {
    {"empty", [](std::vector<std::byte>& b) { b.clear(); }},
    {"header cut", [](std::vector<std::byte>& b) { b.resize(20); }},
    {"payload cut", [](std::vector<std::byte>& b) { b.resize(b.size() - 1); }},
    {"a byte more", [](std::vector<std::byte>& b) { b.push_back(std::byte{0}); }},
    {"a byte more, resealed", [](std::vector<std::byte>& b) { b.push_back(std::byte{0}), reseal(b); }},
    {"magic", [](std::vector<std::byte>& b) { b[0] = std::byte{'X'}; }},
    {"the format before each filter case's own entry", [](std::vector<std::byte>& b) { b[4] = std::byte{4}; }},
    {"the format before the cases that copy no source", [](std::vector<std::byte>& b) { b[4] = std::byte{3}; }},
    {"the older format version", [](std::vector<std::byte>& b) { b[4] = std::byte{2}; }},
    {"the first format version", [](std::vector<std::byte>& b) { b[4] = std::byte{1}; }},
    {"another machine", [](std::vector<std::byte>& b) { b[6] = std::byte{0x4C}, b[7] = std::byte{0x01}; }},
    {"reserved", [](std::vector<std::byte>& b) { b[8] = std::byte{1}; }},
    {"flipped payload byte", [](std::vector<std::byte>& b) { b[40] ^= std::byte{1}; }},
    {"count too high", [](std::vector<std::byte>& b) { put32(b, 12, 3); }},
    {"count too low", [](std::vector<std::byte>& b) { put32(b, 12, 1); }},
    {"path length past the end", [](std::vector<std::byte>& b) { put32(b, 32, 0xFFFFFF00u), reseal(b); }},
    {"empty path", [](std::vector<std::byte>& b) {
       // The first path becomes empty and its bytes are dropped.
       const uint32_t length = 19;
       b.erase(b.begin() + 36, b.begin() + 36 + length);
       put32(b, 32, 0);
       reseal(b);
     }},
    {"zero byte in a path", [](std::vector<std::byte>& b) { b[40] = std::byte{0}, reseal(b); }},
    {"address size neither 32 nor 64", [](std::vector<std::byte>& b) { b[36 + 19 + 16] = std::byte{48}, reseal(b); }},
    {".NET mark neither 0 nor 1", [](std::vector<std::byte>& b) { b[36 + 19 + 16 + 1] = std::byte{2}, reseal(b); }},
    {"filter count huge", [](std::vector<std::byte>& b) { put32(b, 36 + 19 + 16 + 2, 0x7FFFFFFF), reseal(b); }},
    {"filters and a refusal",
     [](std::vector<std::byte>& b) {
       // The first module's refusal text (empty, right before the second path) gets a byte.
       const size_t secondPath = b.size() - (4 + 18 + 16 + 1 + 1 + 4 + 4 + 6);
       put32(b, secondPath - 4, 1);
       b.insert(b.begin() + static_cast<std::ptrdiff_t>(secondPath), std::byte{'x'});
       put32(b, 12, 2);
       reseal(b);
     }},
    {"neither filters nor a refusal",
     [](std::vector<std::byte>& b) {
       b.resize(b.size() - 6);  // the second module's "32-bit"
       put32(b, b.size() - 4, 0);
       reseal(b);
     }},
    {"duplicate path",
     [](std::vector<std::byte>& b) {
       const size_t secondPath = b.size() - (4 + 18 + 16 + 1 + 1 + 4 + 4 + 6);
       // "C:\Filters\old.8bf" becomes "C:\Filters\blur.8b" (same length), then the first is made equal.
       std::memcpy(&b[secondPath + 4], "C:\\Filters\\blur.8b", 18);
       std::memcpy(&b[36], "C:\\Filters\\blur.8b", 18);
       put32(b, 32, 18);
       b.erase(b.begin() + 36 + 18);
       reseal(b);
     }},
};

class DamagedCache : public testing::TestWithParam<Damage> {};

TEST_P(DamagedCache, IsRefusedWhole) {
  std::vector<std::byte> bytes = catalog::encodeCache(sample(), amd64);
  GetParam().apply(bytes);
  EXPECT_FALSE(decodeExact(bytes).has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedCache, testing::ValuesIn(damages), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.what; *c; ++c)
    name.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
  return name;
});

// Every cut of a valid cache is refused, and none reads outside its bytes.
TEST(CatalogCache, EveryTruncationRefused) {
  const std::vector<std::byte> bytes = catalog::encodeCache(sample(), amd64);
  for (size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_FALSE(decodeExact(std::vector<std::byte>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size))))
        << size;
  }
}

}  // namespace
