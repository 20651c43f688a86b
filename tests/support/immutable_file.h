#pragma once
// A file even root cannot remove: the file system's immutable flag, set for the life of the
// object and cleared again so the temporary folder can go. Some file systems (and containers
// without the capability) refuse the flag; Set() then answers false and says why.
#include <QString>

namespace test_support {

class ImmutableFile {
 public:
  ImmutableFile() = default;
  ~ImmutableFile();
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;

  bool Set(const QString& nativePath);
  QString Error() const { return error_; }

 private:
  QString path_;
  QString error_;
};

}  // namespace test_support
