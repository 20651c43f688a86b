#pragma once
// CBinary: copy-on-write byte string with a signed 16-bit length (at most 32,767 bytes), used
// as a text identifier and as one stored piece of a text. CBinaryGroup: ordered pieces.
#include <cstdint>
#include <string>
#include <vector>

// Process-wide last error: -1 after an allocation failure.
int BinaryLastError();

class CBinary {
 public:
  static constexpr int kMaxLength = 32767;
  CBinary() = default;
  CBinary(const void* data, int length);
  CBinary(const CBinary& other);
  CBinary& operator=(const CBinary& other);
  CBinary(CBinary&& other) noexcept;
  CBinary& operator=(CBinary&& other) noexcept;
  ~CBinary();

  int Length() const;
  bool IsEmpty() const { return Length() == 0; }
  const uint8_t* Data() const;
  uint8_t At(int index) const;
  int Append(const void* data, int length);  // new length, or -1
  int SetByte(int index, uint8_t value);     // 0, or -1
  void Clear();
  int RefCount() const;   // for tests
  int Capacity() const;   // for tests
  bool operator==(const CBinary& other) const;
  std::string ToHex() const;  // upper-case digit pairs, e.g. "FFFF01000002"

 private:
  struct Block;
  int MakePrivate();
  Block* block_ = nullptr;
};

using CBinaryGroup = std::vector<CBinary>;

// A text identifier from its six stored bytes written as hex digit pairs, e.g. "FFFF01000002".
// Invalid hex gives an empty identifier.
CBinary TextKey(const char* hexPairs);
CBinary TextKeyFromNumbers(uint32_t first, uint16_t second);
