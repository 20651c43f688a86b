/*
 * Asks the update service whether a newer client exists and hands downloaded client updates to
 * something that can install them. CheckForSelfUpdate sends the tool's name and its own version,
 * cuts the reply into an address and a version, and runs the caller's download only for a strictly
 * newer version. A downloaded installer is classified by its first bytes and started only when it
 * is a matching program, a script whose interpreter exists, or a Debian package. A client archive
 * goes to torvane-updater only when the program runs from a versioned copy.
 */
#include "update/self_update.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <atomic>

#include "config/config.h"
#include "config/program_location.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "text/text_keys.h"
#include "update/client_swap.h"
#include "service/my_soap.h"
#include "service/requests.h"
#include "text/text_library.h"
#include "update/version_number.h"
#include "version/client_version.h"

QString SelfUpdateToolName() { return QString::fromLatin1(kServiceProductName).trimmed(); }

QString OwnClientVersion() { return QString::fromLatin1(ClientVersionText()).trimmed(); }

// The reply is cut at fixed offsets around the first comma and the colon after it. The address
// drops the first character and the one just before the comma; the version skips the colon and one
// more character and drops the last. For example, "abc",v:"1.2" gives the address abc and the
// version 1.2.
AutoUpdateOffer CutAutoUpdateReply(const QString& reply) {
  AutoUpdateOffer offer;
  const qsizetype comma = reply.indexOf(u',');
  // A comma at index 0 or 1, or no comma at all, leaves the offer invalid.
  if (comma < 2) return offer;
  offer.address = reply.mid(1, comma - 2);
  const QString rest = reply.mid(comma - 2);
  const qsizetype colon = rest.indexOf(u':');
  const qsizetype length = rest.size() - colon - 3;
  if (colon < 0 || length <= 0) return offer;
  offer.version = rest.mid(colon + 2, length);
  offer.valid = true;
  return offer;
}

bool IsNewerClientVersion(const QString& offered, const QString& own) {
  return VersionNumber(offered) > VersionNumber(own);
}

bool CheckForSelfUpdate(const std::function<bool(const QString& address)>& runDownload) {
  CMySoap soap;
  soap.AutoUpdate(ToUtf8(AutoUpdateRequest(SelfUpdateToolName(), OwnClientVersion())));
  // Only -1 shows a box; any code other than 1 ends quietly with no offer.
  if (soap.msgCode == -1) {
    platform::MessageBoxes().Show(Tx(text_keys::kUpdateServiceUnreachable),
                                  QString::fromLatin1(kServiceProductName),
                                  platform::MB_OK | platform::MB_ICONWARNING);
    return false;
  }
  if (soap.msgCode != 1) return false;

  const AutoUpdateOffer offer = CutAutoUpdateReply(soap.message);
  if (!offer.valid || !IsNewerClientVersion(offer.version, OwnClientVersion())) return false;
  return runDownload && runDownload(offer.address);
}

namespace {

QByteArray Head(const QString& path, int size) {
  QFile file(path);
  // A file that cannot be opened reads as empty, which every later check in ClassifyUpdatePayload
  // treats as Foreign.
  return file.open(QIODevice::ReadOnly) ? file.read(size) : QByteArray();
}

// Class, byte order, type and machine of an ELF header; empty when it is none.
QByteArray ElfIdentity(const QByteArray& head) {
  if (head.size() < 20 || !head.startsWith("\x7f" "ELF")) return {};
  // Keeps bytes 4-5 and 18-19 of the header, which in ELF hold the class, the byte order and the
  // machine.
  return head.mid(4, 2) + head.mid(18, 2);
}

QString Fill(const char* key, const QStringList& values) {
  QString text = Tx(key);
  for (const QString& value : values) {
    // Each value fills the next "%s"; values left over once no "%s" remains are dropped.
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at < 0) break;
    text.replace(at, 2, value);
  }
  return text;
}

HandOver Started() { return {HandOverResult::Started, QString()}; }

}  // namespace

UpdatePayload ClassifyUpdatePayload(const QString& nativePath) {
  const QByteArray head = Head(nativePath, 256);
  // This is the ar archive signature followed by the debian-binary member, which is how a Debian
  // package begins.
  if (head.startsWith("!<arch>\ndebian-binary")) return UpdatePayload::DebianPackage;
  if (head.startsWith("#!")) {
    // The interpreter must be here, or the start fails with a misleading "not found".
    const QByteArray line = head.mid(2).split('\n').front().trimmed();
    // For example, "#!/bin/sh -e" gives /bin/sh, which must be an absolute path to an existing,
    // executable file.
    const QByteArray interpreter = line.split(' ').front();
    const QFileInfo info(QFile::decodeName(interpreter));
    return info.isAbsolute() && info.isFile() && info.isExecutable() ? UpdatePayload::Script
                                                                     : UpdatePayload::Foreign;
  }
  const QByteArray identity = ElfIdentity(head);
  if (identity.isEmpty()) return UpdatePayload::Foreign;
  // The running program's own header is the reference, so only a build for this machine passes.
  const QByteArray own = ElfIdentity(Head(QStringLiteral("/proc/self/exe"), 64));
  // Same class, byte order and machine; the type (bytes 16-17) must be a program, not an object.
  const QByteArray type = head.mid(16, 2);
  // ELF types 2 and 3 are executables and shared objects, and both count as a program here.
  const bool program = type == QByteArray("\x02\x00", 2) || type == QByteArray("\x03\x00", 2);
  return program && identity == own ? UpdatePayload::Program : UpdatePayload::Foreign;
}

HandOver StartDownloadedInstaller(const QString& localPath) {
  const QString native = platform::NativePath(localPath);
  const QString name = QFileInfo(native).fileName();
  switch (ClassifyUpdatePayload(native)) {
    case UpdatePayload::Program:
    case UpdatePayload::Script: {
      // A download never carries its execute bit.
      QFile::setPermissions(native, QFile::permissions(native) | QFile::ExeOwner |
                                        QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
      // The program folder goes to the started installer as its single, quoted argument.
      const QString parameters = QStringLiteral("\"%1\"").arg(ProgramFolder());
      if (platform::ShellExecute(QStringLiteral("open"), localPath, parameters, QString(),
                                 platform::SW_HIDE)) {
        return Started();
      }
      break;
    }
    case UpdatePayload::DebianPackage:
      // The desktop's handler for the package is the system's package installer.
      if (platform::ShellExecute(QStringLiteral("open"), localPath, QString(), QString(),
                                 platform::SW_SHOWNORMAL)) {
        return Started();
      }
      break;
    case UpdatePayload::Foreign:
      return {HandOverResult::NotForThisSystem,
              Fill(text_keys::kSelfUpdateNotForThisSystem, {name})};
  }
  return {HandOverResult::StartFailed, Fill(text_keys::kSelfUpdateInstallerFailed, {name})};
}

ClientArchiveRoute RouteClientArchives() {
  const ProgramLocation location = CurrentLocation();
  // An installed program running from its own program folder sends its archives the
  // package-manager way.
  if (location.installed && location.programFolder == ProgramFolder()) {
    return ClientArchiveRoute::PackageManager;
  }
  return IsVersionedCopy(ProgramFolder()) ? ClientArchiveRoute::Updater
                                          : ClientArchiveRoute::NotInPlace;
}

QString PackagedClientNotice(const QString& version) {
  return Fill(text_keys::kSelfUpdatePackaged, {version});
}

void NoticeClientUpdateForPackage(const QString& version) {
  static std::atomic<bool> said{false};
  // exchange makes the box appear at most once per process, even when several threads reach this
  // line.
  if (said.exchange(true)) return;
  platform::MessageBoxes().Show(PackagedClientNotice(version),
                                QString::fromLatin1(kServiceProductName),
                                platform::MB_OK | platform::MB_ICONINFORMATION);
}

HandOver HandOverClientArchive(const QString& archive, const QString& version) {
  switch (RouteClientArchives()) {
    case ClientArchiveRoute::PackageManager:
      // A package-managed client is not swapped; the result carries the packaged notice instead.
      return {HandOverResult::NotInPlace, PackagedClientNotice(version)};
    case ClientArchiveRoute::NotInPlace:
      return {HandOverResult::NotInPlace,
              Fill(text_keys::kSelfUpdateNotInPlace, {version, platform::NativePath(archive)})};
    case ClientArchiveRoute::Updater:
      break;
  }
  QString parameters = QStringLiteral("KS_helpwith \"%1\"").arg(archive);
  // The desktop client is started again once its files are swapped; the command line is not.
  if (QCoreApplication::applicationName() == SelfUpdateToolName()) {
    // The updater gets the restart option only when the running application carries the tool's
    // name.
    parameters += QStringLiteral(" --restart torvane");
  }
  if (platform::ShellExecute(QStringLiteral("open"), QStringLiteral("torvane-updater"),
                             parameters, QString(), platform::SW_HIDE)) {
    return Started();
  }
  return {HandOverResult::StartFailed,
          Fill(text_keys::kSelfUpdateInstallerFailed, {QStringLiteral("torvane-updater")})};
}

QString TakeClientUpdateFailure() {
  QString version;
  QString reason;
  // When the updater left no note, there is no failure to report and the text is empty.
  if (!TakeUpdaterFailureNote(ProgramFolder(), &version, &reason)) return QString();
  return Fill(text_keys::kSelfUpdateNotApplied, {version, reason});
}
