// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash_image.h"

void FlashImage::Write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    // Indexing creates the page on its first write, filled with 0xFF by Page's constructor; Read
    // and IsWritten use find and never create one.
    Page& page = pages_[address >> kPageBits];
    // Address 0x12345 goes to page 0x12 at offset 0x345.
    const std::uint32_t offset = address & (kPageSize - 1);
    page.bytes[offset] = b;
    page.written.set(offset);
    ++address;
  }
}

std::uint8_t FlashImage::Read(std::uint32_t address) const {
  const auto it = pages_.find(address >> kPageBits);
  return it == pages_.end() ? kErasedByte : it->second.bytes[address & (kPageSize - 1)];
}

bool FlashImage::IsWritten(std::uint32_t address) const {
  const auto it = pages_.find(address >> kPageBits);
  return it != pages_.end() && it->second.written.test(address & (kPageSize - 1));
}

std::size_t FlashImage::WrittenByteCount() const {
  std::size_t count = 0;
  // Sums the written bits, so a page that holds one written byte counts 1, not 4096.
  for (const auto& [number, page] : pages_) count += page.written.count();
  return count;
}

std::uint32_t FlashImage::LowestAddress() const {
  if (pages_.empty()) return 0;
  const auto& [number, page] = *pages_.begin();
  std::uint32_t offset = 0;
  while (!page.written.test(offset)) ++offset;  // a page exists only once written
  return (number << kPageBits) | offset;
}

std::uint32_t FlashImage::HighestAddress() const {
  if (pages_.empty()) return 0;
  const auto& [number, page] = *pages_.rbegin();
  // Searches down from the last offset of the highest page, which holds at least one written bit
  // for the same reason as in LowestAddress.
  std::uint32_t offset = kPageSize - 1;
  while (!page.written.test(offset)) --offset;
  return (number << kPageBits) | offset;
}

std::uint64_t FlashImage::DumpSize() const {
  if (pages_.empty()) return 0;
  // Computed in 64 bits: lowest 0 and highest 0xFFFFFFFF give 2^32, which would wrap to 0 in 32
  // bits.
  return std::uint64_t{HighestAddress()} - LowestAddress() + 1;
}

std::vector<std::uint8_t> FlashImage::Dump() const {
  std::vector<std::uint8_t> out(DumpSize(), kErasedByte);
  if (out.empty()) return out;
  const std::uint64_t lowest = LowestAddress();
  for (const auto& [number, page] : pages_) {
    const std::uint64_t pageStart = std::uint64_t{number} << kPageBits;
    for (std::uint32_t offset = 0; offset < kPageSize; ++offset) {
      // Offsets are placed relative to the lowest written address: page 1 offset 4, with lowest
      // 0x1000, lands at index 4.
      if (page.written.test(offset)) out[pageStart + offset - lowest] = page.bytes[offset];
    }
  }
  return out;
}
