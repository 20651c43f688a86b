#pragma once
// Outgoing mail of the service (verification and password codes). Nothing is sent: every mail
// becomes a file in the outbox folder, "<sequence>-<login>-<purpose>.eml", with the code also
// in an "X-Torvane-Code" header so that tests and people can read it back.
//
// An address without "@", without a "." after it, or in the domain "undeliverable.invalid"
// counts as one the service cannot mail to.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace devserver {

struct Mail {
  std::string to;
  std::string login;
  std::string purpose;  // "verify" or "reset"
  std::string code;
  std::string subject;
  std::string body;
  std::filesystem::path file;  // set when read back
};

bool IsDeliverable(const std::string& address);

class Outbox {
 public:
  explicit Outbox(std::filesystem::path folder);
  // False when the address is not deliverable or the file cannot be written.
  bool Send(Mail mail);
  // The newest mail to an account (login compared without regard to case).
  std::optional<Mail> Latest(const std::string& login) const;
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  mutable std::mutex mutex_;
};

// Six random decimal digits.
std::string NewCode();

}  // namespace devserver
