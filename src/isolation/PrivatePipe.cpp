// Random names from the platform's generator, an owner-only descriptor from the process token.
#include "isolation/PrivatePipe.h"

#include <bcrypt.h>

#include <string>
#include <vector>

namespace isolation::privatepipe {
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
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return false;
    const support::win32::KernelHandle token(opened);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    user_.resize(size);
    const bool haveUser = size > 0 && GetTokenInformation(token.get(), TokenUser, user_.data(), size, &size);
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

// An end that could not be opened holds none, whichever value the call said it with.
support::win32::KernelHandle endOf(HANDLE opened) {
  return support::win32::KernelHandle(opened == INVALID_HANDLE_VALUE ? nullptr : opened);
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
  support::win32::KernelHandle library =
      endOf(CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                             bufferBytes, bufferBytes, 0, &own));
  if (!library) return false;
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  // Identification level at most: the worker end is never a way to act as its server.
  support::win32::KernelHandle worker =
      endOf(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, &inherited, OPEN_EXISTING,
                        SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  ULONG server = 0;
  ULONG client = 0;
  const DWORD self = GetCurrentProcessId();
  if (!worker || !GetNamedPipeServerProcessId(worker.get(), &server) || server != self ||
      !GetNamedPipeClientProcessId(library.get(), &client) || client != self)
    return false;
  ends->library = std::move(library);
  ends->worker = std::move(worker);
  return true;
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

}  // namespace isolation::privatepipe
