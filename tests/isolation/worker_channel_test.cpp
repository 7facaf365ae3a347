// The worker's side of its channel, with the test in the library's place: a worker believes
// nothing before the library proved itself. Started with a pipe whose server is not the process
// it was given as its parent, it ends without a word; after its greeting, which carries the secret
// it was handed, it serves requests only once a welcome with that same secret came first.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "isolation/portable/WorkerMessage.h"
#include "support/TestSupport.h"

namespace {

using isolation::workermessage::Field;
using isolation::workermessage::Type;

constexpr DWORD channelRefused = 4;  // what the worker exits with when the channel fails its checks

struct Secret {
  std::byte bytes[16];
};

enum class Welcome { right, wrongSecret, none };

// A worker started as the library starts one, this process holding the pipe's server end.
class WorkerUnderTest {
 public:
  // parent: the process the worker is told is its parent (null: this one).
  WorkerUnderTest(const Secret& secret, HANDLE parent = nullptr) {
    const std::wstring name = L"\\\\.\\pipe\\filterhost-channel-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64());
    server_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1,
                               65536, 65536, 0, nullptr);
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0, nullptr);
    HANDLE parentHandle = nullptr;
    DuplicateHandle(GetCurrentProcess(), parent != nullptr ? parent : GetCurrentProcess(), GetCurrentProcess(),
                    &parentHandle, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0);
    // The secret in a section of no name, as the library hands it down.
    HANDLE secretSection = CreateFileMappingW(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0, 64, nullptr);
    if (void* view = MapViewOfFile(secretSection, FILE_MAP_WRITE, 0, 0, sizeof secret.bytes)) {
      std::memcpy(view, secret.bytes, sizeof secret.bytes);
      UnmapViewOfFile(view);
    }
    const auto number = [](HANDLE handle) {
      return std::to_wstring(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
    };
    const std::wstring executable = widened(testsupport::binFolder() + "\\filterhost-worker.exe");
    std::wstring commandLine = L"\"" + executable + L"\" --pipe " + number(client) + L" --parent " +
                               number(parentHandle) + L" --secret " + number(secretSection);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup, &started)) {
      process_ = started.hProcess;
      CloseHandle(started.hThread);
    }
    for (HANDLE handle : {client, parentHandle, secretSection}) CloseHandle(handle);
  }
  ~WorkerUnderTest() {
    if (process_ != nullptr) {
      TerminateProcess(process_, 1);
      CloseHandle(process_);
    }
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
  }

  bool started() const { return process_ != nullptr && server_ != INVALID_HANDLE_VALUE; }
  // The worker's exit code once it ended within the wait, else STILL_ACTIVE.
  DWORD exitCode(DWORD waitMs) const {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process_, waitMs) == WAIT_OBJECT_0) GetExitCodeProcess(process_, &code);
    return code;
  }
  // The next whole message, false when the pipe broke first.
  bool receive(isolation::workermessage::Header* header, std::vector<std::byte>* payload) {
    std::byte head[isolation::workermessage::headerSize];
    if (!readExactly(head, sizeof head)) return false;
    const auto parsed = isolation::workermessage::readHeader(head);
    if (!parsed) return false;
    payload->resize(parsed->payloadSize);
    *header = *parsed;
    return readExactly(payload->data(), payload->size());
  }
  bool send(const isolation::workermessage::Writer& message) {
    const std::vector<std::byte> bytes = message.finish();
    DWORD written = 0;
    return WriteFile(server_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }

 private:
  // The build's folder, which is ASCII.
  static std::wstring widened(const std::string& path) { return std::wstring(path.begin(), path.end()); }
  bool readExactly(std::byte* into, size_t size) {
    while (size > 0) {
      DWORD got = 0;
      if (!ReadFile(server_, into, static_cast<DWORD>(size), &got, nullptr) || got == 0) return false;
      into += got;
      size -= got;
    }
    return true;
  }

  HANDLE server_ = INVALID_HANDLE_VALUE;
  HANDLE process_ = nullptr;
};

Secret someSecret() {
  Secret secret;
  for (size_t i = 0; i < sizeof secret.bytes; ++i) secret.bytes[i] = static_cast<std::byte>(0x40 + i * 13);
  return secret;
}

struct WelcomeCase {
  const char* what;
  Welcome welcome;
};

void PrintTo(const WelcomeCase& row, std::ostream* out) { *out << row.what; }

class WorkerChannel : public ::testing::TestWithParam<WelcomeCase> {};

TEST_P(WorkerChannel, ServesOnlyAfterTheSecretCameBack) {
  const Secret secret = someSecret();
  WorkerUnderTest worker(secret);
  ASSERT_TRUE(worker.started());
  isolation::workermessage::Header header;
  std::vector<std::byte> payload;
  ASSERT_TRUE(worker.receive(&header, &payload));
  ASSERT_EQ(header.type, Type::hello);
  isolation::workermessage::Message hello;
  ASSERT_TRUE(hello.parse(payload));
  const auto given = hello.bytes(Field::secret);
  ASSERT_TRUE(given.has_value());
  ASSERT_EQ(given->size(), sizeof secret.bytes);
  EXPECT_EQ(std::memcmp(given->data(), secret.bytes, sizeof secret.bytes), 0) << "the greeting carries the secret";

  if (GetParam().welcome != Welcome::none) {
    Secret sent = secret;
    if (GetParam().welcome == Welcome::wrongSecret) sent.bytes[15] ^= std::byte{1};
    isolation::workermessage::Writer welcome(Type::welcome);
    welcome.bytes(Field::secret, std::span<const std::byte>(sent.bytes, sizeof sent.bytes));
    ASSERT_TRUE(worker.send(welcome));
  }
  // A request for an instance that does not exist: answered only by a worker that believes us.
  isolation::workermessage::Writer request(Type::unload);
  request.integer(Field::instance, 99);
  worker.send(request);
  if (GetParam().welcome == Welcome::right) {
    ASSERT_TRUE(worker.receive(&header, &payload));
    isolation::workermessage::Message reply;
    ASSERT_TRUE(reply.parse(payload));
    EXPECT_EQ(reply.integer(Field::status), static_cast<int64_t>(RunKind::noInstance));
    EXPECT_EQ(worker.exitCode(0), STILL_ACTIVE);
  } else {
    EXPECT_FALSE(worker.receive(&header, &payload)) << "the worker answered";
    EXPECT_EQ(worker.exitCode(30000), channelRefused);
  }
}

INSTANTIATE_TEST_SUITE_P(Welcomes, WorkerChannel,
                         ::testing::Values(WelcomeCase{"right secret", Welcome::right},
                                           WelcomeCase{"wrong secret", Welcome::wrongSecret},
                                           WelcomeCase{"request without welcome", Welcome::none}),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

TEST(WorkerChannelServer, APipeServedByAnotherProcessThanItsParentGetsNoGreeting) {
  // The parent it is told of is another live process (a second worker, held suspended); the
  // pipe's server is this one.
  const std::string executable = testsupport::binFolder() + "\\filterhost-worker.exe";
  std::string commandLine = "\"" + executable + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION other{};
  ASSERT_TRUE(CreateProcessA(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                             CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &other));
  {
    WorkerUnderTest worker(someSecret(), other.hProcess);
    ASSERT_TRUE(worker.started());
    isolation::workermessage::Header header;
    std::vector<std::byte> payload;
    EXPECT_FALSE(worker.receive(&header, &payload)) << "the worker greeted a pipe its parent does not serve";
    EXPECT_EQ(worker.exitCode(30000), channelRefused);
  }
  TerminateProcess(other.hProcess, 0);
  CloseHandle(other.hThread);
  CloseHandle(other.hProcess);
}

}  // namespace
