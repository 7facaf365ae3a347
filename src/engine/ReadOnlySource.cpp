#include "engine/ReadOnlySource.h"

#include <windows.h>

void ReadOnlySource::protect(const pixels::ImageView& image) noexcept {
  release();
  const auto packed = static_cast<int64_t>(image.width) * image.bytesPerPixel();
  // Rows with gaps may lie in a larger picture whose other columns are not the run's.
  if (image.pixels == nullptr || image.rowBytes != packed) return;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const uintptr_t page = system.dwPageSize;
  const auto start = reinterpret_cast<uintptr_t>(image.pixels);
  const uintptr_t end = start + static_cast<uintptr_t>(packed) * static_cast<uintptr_t>(image.height);
  const uintptr_t first = (start + page - 1) / page * page;
  const uintptr_t last = end / page * page;
  if (last <= first) return;
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(reinterpret_cast<void*>(first), &region, sizeof region) != sizeof region) return;
  const auto regionEnd = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
  if (region.State != MEM_COMMIT || region.Protect != PAGE_READWRITE || regionEnd < last) return;
  DWORD old = 0;
  if (!VirtualProtect(reinterpret_cast<void*>(first), last - first, PAGE_READONLY, &old)) return;
  base_ = reinterpret_cast<void*>(first);
  size_ = last - first;
}

void ReadOnlySource::release() noexcept {
  if (size_ == 0) return;
  DWORD old = 0;
  VirtualProtect(base_, size_, PAGE_READWRITE, &old);
  base_ = nullptr;
  size_ = 0;
}
