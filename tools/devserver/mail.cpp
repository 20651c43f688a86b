/*
 * Writes each outgoing mail as a numbered .eml file in the outbox folder and reads mails back,
 * newest first, for one login. Send numbers the new file one past the highest leading number among
 * the existing .eml files. It writes to a ".part" file and renames it at the end. Latest parses
 * only the headers it knows, plus the body. Both hold the outbox mutex, so numbering and reading
 * do not interleave within the process. NewCode draws six-digit codes from one shared, locked
 * generator.
 */
#include "mail.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace devserver {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Letters and digits stay; every other byte becomes '_', including each byte of a multi-byte UTF-8
// character. The result is cut to 40 characters, so "a.b@c" gives "a_b_c" and the login part of a
// file name stays bounded.
std::string FileSafe(const std::string& s) {
  std::string out;
  for (unsigned char c : s) out += std::isalnum(c) ? static_cast<char>(c) : '_';
  return out.substr(0, 40);
}

// Header values are single lines.
std::string OneLine(const std::string& s) {
  // A CR or LF left in a value would end the header line and start a new header.
  std::string out = s;
  std::replace(out.begin(), out.end(), '\r', ' ');
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

// gmtime_r is the POSIX reentrant form. The time is UTC, which the fixed "+0000" offset states.
std::string RfcDate() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  return buffer;
}

// A missing or unreadable folder gives an empty list, because the error_code overload does not
// throw. ".part" files are left out by the extension test. Sorting whole paths orders the mails by
// their zero-padded 8-digit prefix, so the last one is the newest.
std::vector<std::filesystem::path> MailFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".eml") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Reads header lines up to the first empty line and accepts both CRLF and LF. Only "Name: value"
// lines with a colon and a space are parsed, with names compared without regard to case. Unknown
// headers are ignored, and missing ones leave their fields empty. Everything after the empty line
// is the body.
std::optional<Mail> ReadMail(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  Mail mail;
  mail.file = file;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    const auto colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string key = Lower(line.substr(0, colon));
    const std::string value = line.substr(colon + 2);
    if (key == "to") mail.to = value;
    else if (key == "subject") mail.subject = value;
    else if (key == "x-torvane-login") mail.login = value;
    else if (key == "x-torvane-purpose") mail.purpose = value;
    else if (key == "x-torvane-code") mail.code = value;
  }
  std::ostringstream rest;
  rest << in.rdbuf();
  mail.body = rest.str();
  return mail;
}

}  // namespace

bool IsDeliverable(const std::string& address) {
  const auto at = address.find('@');
  if (at == std::string::npos || at == 0 || address.find('@', at + 1) != std::string::npos) {
    return false;
  }
  const std::string domain = Lower(address.substr(at + 1));
  if (domain.find('.') == std::string::npos || domain.front() == '.' || domain.back() == '.') {
    return false;
  }
  if (address.find_first_of(" \t\r\n<>") != std::string::npos) return false;
  return domain != "undeliverable.invalid";
}

// create_directories throws when it fails, so an outbox that cannot be created fails construction.
Outbox::Outbox(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
}

// atol reads the leading digits of each name, so "00000007-..." counts as 7 and the next mail gets
// 00000008. An empty outbox starts at 00000001. An undeliverable address returns false before
// anything is written.
bool Outbox::Send(Mail mail) {
  if (!IsDeliverable(mail.to)) return false;
  std::lock_guard lock(mutex_);
  long sequence = 0;
  for (const auto& file : MailFiles(folder_)) {
    sequence = std::max(sequence, std::atol(file.filename().string().c_str()));
  }
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%08ld", sequence + 1);
  const auto file =
      folder_ / (std::string(prefix) + "-" + FileSafe(mail.login) + "-" + mail.purpose + ".eml");
  const auto temporary = std::filesystem::path(file).concat(".part");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << "From: Torvane service <no-reply@torvane.invalid>\r\n"
        << "To: " << OneLine(mail.to) << "\r\n"
        << "Subject: " << OneLine(mail.subject) << "\r\n"
        << "Date: " << RfcDate() << "\r\n"
        << "Content-Type: text/plain; charset=utf-8\r\n"
        << "X-Torvane-Login: " << OneLine(mail.login) << "\r\n"
        << "X-Torvane-Purpose: " << mail.purpose << "\r\n"
        << "X-Torvane-Code: " << mail.code << "\r\n"
        << "\r\n"
        << mail.body;
    // On a failed write the ".part" file stays behind; MailFiles never lists it.
    if (!out.flush()) return false;
  }
  // Readers never see a half-written mail.
  std::error_code ec;
  // Renaming onto the final name is the last step, so MailFiles only ever lists complete files. A
  // failed rename returns false and leaves the ".part" file.
  std::filesystem::rename(temporary, file, ec);
  return !ec;
}

// Reads files from the newest backwards until a login matches, so the cost grows with the size of
// the outbox. Files that cannot be opened are skipped.
std::optional<Mail> Outbox::Latest(const std::string& login) const {
  std::lock_guard lock(mutex_);
  auto files = MailFiles(folder_);
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    auto mail = ReadMail(*it);
    if (mail && Lower(mail->login) == Lower(login)) return mail;
  }
  return std::nullopt;
}

// The engine is seeded once from random_device and shared by all calls. The mutex serialises draws
// because mt19937 has unsynchronised state. Leading zeros are kept, so 42 becomes "000042", and
// the buffer of 8 holds six digits plus the terminator.
std::string NewCode() {
  static std::mutex mutex;
  static std::mt19937 engine{std::random_device{}()};
  std::lock_guard lock(mutex);
  std::uniform_int_distribution<int> digits(0, 999999);
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%06d", digits(engine));
  return buffer;
}

}  // namespace devserver
