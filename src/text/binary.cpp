/*
 * Copy-on-write byte strings: each CBinary points at a shared Block holding the bytes, length,
 * capacity and an atomic 16-bit count of holders. Copying only raises the count, and past 32,767
 * the copy gets bytes of its own. Append and SetByte call MakePrivate first, so a change never
 * shows through other copies. Allocation failures return -1 and set the process-wide last error.
 */
#include "text/binary.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

std::atomic<int> g_lastError{0};
constexpr int kGrowBy = 8;
constexpr int kMaxRefs = 32767;  // the count is a signed 16-bit value

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

struct CBinary::Block {
  uint8_t* data = nullptr;
  int length = 0;
  int capacity = 0;
  int growBy = kGrowBy;
  std::atomic<int16_t> refs{1};
};

namespace {

// Rounds up to a multiple of growBy, never below one step: length 13 with growBy 8 gives (13 + 7)
// / 8 * 8 = 16, and length 0 gives 8.
int RoundedCapacity(int length, int growBy) {
  int capacity = (length + growBy - 1) / growBy * growBy;
  return capacity == 0 ? growBy : capacity;
}

}  // namespace

int BinaryLastError() { return g_lastError.load(); }

CBinary::CBinary(const void* data, int length) {
  // Zero, negative or too long lengths leave the object empty, with no block.
  if (length <= 0 || length > kMaxLength) return;
  Append(data, length);
}

CBinary::CBinary(const CBinary& other) {
  Block* block = other.block_;
  if (!block) return;
  int16_t refs = block->refs.load();
  // compare_exchange_weak reloads refs when it fails, so the loop retries with the current count
  // until it raises it or finds it at the limit.
  while (refs < kMaxRefs) {
    if (block->refs.compare_exchange_weak(refs, static_cast<int16_t>(refs + 1))) {
      block_ = block;
      return;
    }
  }
  // The count cannot go higher: this copy gets a block of its own.
  Append(block->data, block->length);
}

CBinary& CBinary::operator=(const CBinary& other) {
  if (this != &other) {
    CBinary copy(other);
    *this = std::move(copy);
  }
  return *this;
}

CBinary::CBinary(CBinary&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }

CBinary& CBinary::operator=(CBinary&& other) noexcept {
  if (this != &other) {
    Clear();
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

CBinary::~CBinary() { Clear(); }

void CBinary::Clear() {
  if (!block_) return;
  // fetch_sub answers the count before the decrement: 1 means this was the last holder, which
  // frees the bytes and the block.
  if (block_->refs.fetch_sub(1) == 1) {
    delete[] block_->data;
    delete block_;
  }
  block_ = nullptr;
}

int CBinary::Length() const { return block_ ? block_->length : 0; }
const uint8_t* CBinary::Data() const { return block_ ? block_->data : nullptr; }

uint8_t CBinary::At(int index) const {
  if (!block_ || index < 0 || index >= block_->length) return 0;
  return block_->data[index];
}

int CBinary::RefCount() const { return block_ ? block_->refs.load() : 0; }
int CBinary::Capacity() const { return block_ ? block_->capacity : 0; }

// Gives this object a block of its own before a write, and keeps an unshared block as it is. The
// new block keeps the capacity and growth step, and refs starts at 1 from Block's initialiser.
// Clear only drops this object's reference to the old block.
int CBinary::MakePrivate() {
  if (!block_ || block_->refs.load() == 1) return 0;
  auto* copy = new (std::nothrow) Block;
  uint8_t* data = copy ? new (std::nothrow) uint8_t[block_->capacity] : nullptr;
  if (!data) {
    delete copy;
    g_lastError = -1;
    return -1;
  }
  std::memcpy(data, block_->data, static_cast<size_t>(block_->length));
  copy->data = data;
  copy->length = block_->length;
  copy->capacity = block_->capacity;
  copy->growBy = block_->growBy;
  Clear();
  block_ = copy;
  return 0;
}

int CBinary::Append(const void* data, int length) {
  if (length < 0 || (length > 0 && !data)) return -1;
  const int current = Length();
  if (length > kMaxLength - current) return -1;
  // A zero-length append answers the current length without allocating, so an empty object stays
  // without a block.
  if (length == 0) return current;
  if (!block_) {
    block_ = new (std::nothrow) Block;
    if (!block_) {
      g_lastError = -1;
      return -1;
    }
  } else if (MakePrivate() != 0) {
    return -1;
  }
  const int needed = current + length;
  if (needed > block_->capacity) {
    const int capacity = RoundedCapacity(needed, block_->growBy);
    uint8_t* grown = new (std::nothrow) uint8_t[capacity];
    if (!grown) {
      g_lastError = -1;
      // A block made earlier in this same call holds nothing yet: it is released so that a failed
      // append leaves the object empty.
      if (block_->length == 0 && !block_->data) Clear();
      return -1;
    }
    if (block_->length) std::memcpy(grown, block_->data, static_cast<size_t>(block_->length));
    delete[] block_->data;
    block_->data = grown;
    block_->capacity = capacity;
  }
  std::memcpy(block_->data + current, data, static_cast<size_t>(length));
  block_->length = needed;
  return needed;
}

int CBinary::SetByte(int index, uint8_t value) {
  if (index < 0 || index >= Length()) return -1;
  if (MakePrivate() != 0) return -1;
  block_->data[index] = value;
  return 0;
}

bool CBinary::operator==(const CBinary& other) const {
  if (Length() != other.Length()) return false;
  // Compares bytes, not blocks: separate blocks with the same contents are equal, and all empty
  // objects are equal.
  return Length() == 0 || std::memcmp(Data(), other.Data(), static_cast<size_t>(Length())) == 0;
}

std::string CBinary::ToHex() const {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(static_cast<size_t>(Length()) * 2);
  for (int i = 0; i < Length(); ++i) {
    out.push_back(kDigits[block_->data[i] >> 4]);
    out.push_back(kDigits[block_->data[i] & 0xF]);
  }
  return out;
}

CBinary TextKey(const char* hexPairs) {
  if (!hexPairs) return {};
  const size_t length = std::strlen(hexPairs);
  // Empty or odd-length input, or more than kMaxLength bytes, gives an empty identifier, as does
  // any character HexDigit rejects below.
  if (length == 0 || length % 2 != 0 || length / 2 > static_cast<size_t>(CBinary::kMaxLength))
    return {};
  std::string bytes;
  bytes.reserve(length / 2);
  for (size_t i = 0; i < length; i += 2) {
    const int high = HexDigit(hexPairs[i]);
    const int low = HexDigit(hexPairs[i + 1]);
    if (high < 0 || low < 0) return {};
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return CBinary(bytes.data(), static_cast<int>(bytes.size()));
}

CBinary TextKeyFromNumbers(uint32_t first, uint16_t second) {
  // Low byte first for each number: first 0x04030201 and second 0x0605 give the bytes 01 02 03 04
  // 05 06.
  const uint8_t bytes[6] = {
      static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8),
      static_cast<uint8_t>(first >> 16), static_cast<uint8_t>(first >> 24),
      static_cast<uint8_t>(second), static_cast<uint8_t>(second >> 8)};
  return CBinary(bytes, 6);
}
