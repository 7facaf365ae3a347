// Random names from the platform's generator, an owner-only descriptor from the process token.
#include "isolation/PrivatePipe.h"

#include <bcrypt.h>

#include <string>
#include <vector>

namespace privatepipe {
namespace {

// A name squatted, or an end found on another process, costs one more try under a new name.
constexpr int attempts = 4;

bool randomBytes(void* into, ULONG size) {
  return BCryptGenRandom(nullptr, static_cast<PUCHAR>(into), size, BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}

// A descriptor whose list grants everything to the current user and nothing to anyone else.
class OwnerOnly {
 public:
  bool make() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    const bool haveUser = size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    CloseHandle(token);
    if (!haveUser) return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    return InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
           AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) &&
           InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
           SetSecurityDescriptorOwner(&descriptor_, sid, FALSE);
  }
  SECURITY_DESCRIPTOR* descriptor() { return &descriptor_; }

 private:
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
};

void closeEnd(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

bool tryOnce(DWORD bufferBytes, OwnerOnly& security, Ends* ends) {
  unsigned char random[16];
  if (!randomBytes(random, sizeof random)) return false;
  std::wstring text = L"\\\\.\\pipe\\filterhost-";
  for (unsigned char byte : random) {
    text += L"0123456789abcdef"[byte >> 4];
    text += L"0123456789abcdef"[byte & 15];
  }
  const wchar_t* name = text.c_str();

  SECURITY_ATTRIBUTES own{sizeof own, security.descriptor(), FALSE};
  ends->library = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                   bufferBytes, bufferBytes, 0, &own);
  if (ends->library == INVALID_HANDLE_VALUE) {
    ends->library = nullptr;
    return false;
  }
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  // Identification level at most: the worker end is never a way to act as its server.
  ends->worker = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, &inherited, OPEN_EXISTING,
                             SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  if (ends->worker == INVALID_HANDLE_VALUE) ends->worker = nullptr;
  ULONG server = 0;
  ULONG client = 0;
  const DWORD self = GetCurrentProcessId();
  if (ends->worker != nullptr && GetNamedPipeServerProcessId(ends->worker, &server) && server == self &&
      GetNamedPipeClientProcessId(ends->library, &client) && client == self) {
    return true;
  }
  closeEnd(ends->worker);
  closeEnd(ends->library);
  return false;
}

}  // namespace

bool create(DWORD bufferBytes, Ends* ends) {
  OwnerOnly security;
  if (!security.make()) return false;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (tryOnce(bufferBytes, security, ends)) return true;
  }
  return false;
}

bool makeSecret(Secret* secret) { return randomBytes(secret->data(), static_cast<ULONG>(secret->size())); }

}  // namespace privatepipe
