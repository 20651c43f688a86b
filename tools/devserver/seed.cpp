/*
 * Builds the devserver's data folder: the paths of its parts, a reset that deletes them, and a
 * seeding pass. SeedData creates the folders and schema. It fills the database once, in a
 * transaction that also writes the meta row marking it seeded. It then writes any missing mirror
 * archives and the installer script, so a second run only restores missing files. WriteLinkFile
 * writes the link file on its own.
 */
#include "seed.h"

#include <fstream>
#include <stdexcept>

#include "mail.h"
#include "seed_packages.h"
#include "store.h"
#include "zip_writer.h"

namespace devserver {
namespace {

// One seeded account; verified is stored as 0 or 1 in users.verified.
struct DemoUser {
  const char* login;
  const char* password;
  const char* email;
  const char* first;
  const char* last;
  bool verified;
};

// demo: the account of the demo and most tests. pending: registered but not verified yet.
// nomail: an account whose address cannot be mailed to.
const DemoUser kUsers[] = {
    {"demo", "demo123", "demo@example.com", "Dana", "Morgan", true},
    {"pending", "pending123", "pending@example.com", "Pat", "Lee", false},
    {"nomail", "nomail123", "nomail@undeliverable.invalid", "Noel", "Mayer", true},
};

// Writes text in binary mode, replacing any existing file, and throws if the stream has failed by
// the flush.
void WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

void SeedDatabase(Store& store, Outbox& outbox) {
  // The inserts below are committed at the end by Commit, together with the meta row that marks
  // the database as seeded.
  Transaction transaction(store);
  for (const auto& u : kUsers) {
    store.Execute(
        "INSERT INTO users(login_name, display_name, password, email, first_name, last_name, "
        "telephone, address, city, country, state, zip, reg_ip, verified) "
        "VALUES(?,?,?,?,?,?,'+1 555 0100','12 Harbour Road','Springfield','United States',"
        "'Oregon','97403','127.0.0.1',?)",
        {u.login, u.login, u.password, u.email, u.first, u.last, std::int64_t{u.verified}});
  }
  store.Execute("INSERT INTO models(id, name) VALUES(1, 'MX31'), (2, 'MX808')");
  const auto demo = store.QueryOne("SELECT id FROM users WHERE login_name = 'demo'")->Int("id");
  // The MX31 carries one make of the owner's choice; the MX808 carries every make.
  store.Execute(
      "INSERT INTO tools(serial_id, user_id, model_id, serial_number, change_software) "
      "VALUES(1001, ?, 1, 'MX31000123456', 1), (1002, ?, 2, 'MX80800654321', 0)",
      {demo, demo});

  // Each package adds its software name once and one catalogue row per language. A package without
  // a model gets a NULL model_id, which the catalogue queries offer to every model.
  for (const auto& p : DemoPackages()) {
    store.Execute("INSERT OR IGNORE INTO software(name) VALUES(?)", {p.software});
    Value model = nullptr;
    if (!p.model.empty()) {
      model = store.QueryOne("SELECT id FROM models WHERE name = ?", {p.model})->Int("id");
    }
    for (const auto& language : p.languages) {
      store.Execute(
          "INSERT INTO catalogue(software, version, language, release, file_path, sd_path, "
          "update_info, is_update, model_id) VALUES(?,?,?,?,?,?,?,1,?)",
          {p.software, p.version, language, p.release, ArchivePath(p, language), p.sdPath,
           p.updateInfo, model});
    }
  }
  // When a client asks for its newest version, the {download} text in the address is replaced by
  // the download base.
  store.Execute(
      "INSERT INTO client_release(tool_name, version, address) "
      "VALUES('Torvane', 'V8.72', '{download}Installer.exe')");

  // The pending account has its verification mail waiting, as after a registration.
  const auto pending = store.QueryOne("SELECT * FROM users WHERE login_name = 'pending'");
  // Stored and mailed here directly, with a shorter body than a registration sends; Verify accepts
  // this code.
  const std::string code = NewCode();
  store.Execute("INSERT INTO codes(user_id, purpose, code) VALUES(?, 'verify', ?)",
                {pending->Int("id"), code});
  Mail mail;
  mail.to = pending->Text("email");
  mail.login = "pending";
  mail.purpose = "verify";
  mail.code = code;
  mail.subject = "Confirm your e-mail address for Torvane";
  mail.body = "Hello Pat,\r\n\r\nyour verification code is: " + code + "\r\n";
  outbox.Send(mail);

  // SeedData checks for this row, so it has to be written in the same transaction as the data.
  store.Execute("INSERT INTO meta(key, value) VALUES('seeded', datetime('now'))");
  transaction.Commit();
}

// Archives are written only where missing, so files already in the mirror are kept. Encrypted
// packages use kArchivePassword, the others an empty password.
void SeedArchives(const DataFolder& data) {
  for (const auto& p : DemoPackages()) {
    for (const auto& language : p.languages) {
      const auto file = data.mirror / ArchivePath(p, language);
      if (std::filesystem::exists(file)) continue;
      if (!WriteZip(file, ArchiveEntries(p, language), p.encrypted ? kArchivePassword : "")) {
        throw std::runtime_error("cannot write archive " + file.string());
      }
    }
  }
  const auto installer = data.download / "Installer.exe";
  if (!std::filesystem::exists(installer)) {
    // A script the client may run: it takes the program folder and changes nothing.
    WriteFile(installer,
              "#!/bin/sh\n# Stand-in for the client's installer, served by torvane-devserver.\n"
              "exit 0\n");
  }
}

}  // namespace

// The root is made absolute and normalised, so every derived path stays absolute whatever the
// working directory becomes.
DataFolder::DataFolder(const std::filesystem::path& folder)
    : root(std::filesystem::absolute(folder).lexically_normal()),
      database(root / "devserver.sqlite3"),
      mirror(root / "mirror"),
      download(root / "download"),
      outbox(root / "outbox") {}

// Deletes the three folders and the database with its -wal, -shm and -journal side files; the root
// and anything else in it remain.
void ResetData(const DataFolder& data) {
  for (const auto& path : {data.mirror, data.download, data.outbox}) {
    std::filesystem::remove_all(path);
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::remove(std::filesystem::path(data.database).concat(suffix));
  }
}

void SeedData(const DataFolder& data, Store& store) {
  for (const auto& path : {data.root, data.mirror, data.download, data.outbox}) {
    std::filesystem::create_directories(path);
  }
  CreateSchema(store);
  // The meta row decides whether to seed, so a database seeded earlier keeps its accounts and
  // changes.
  if (!store.QueryOne("SELECT value FROM meta WHERE key = 'seeded'")) {
    Outbox outbox(data.outbox);
    SeedDatabase(store, outbox);
  }
  SeedArchives(data);
}

void WriteLinkFile(const DataFolder& data, const std::string& mirrorBase) {
  std::filesystem::create_directories(data.download);
  const auto file = data.download / "kestrin.bin";
  const auto temporary = std::filesystem::path(file).concat(".part");
  // The text goes to a .part file first and is then renamed onto the target, so the target is not
  // left half-written.
  WriteFile(temporary, "[download]\r\naccelerate=\r\nServer=" + mirrorBase + "\r\n");
  std::filesystem::rename(temporary, file);
}

}  // namespace devserver
