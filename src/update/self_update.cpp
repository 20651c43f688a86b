#include "update/self_update.h"

#include "platform/message_box.h"
#include "service/my_soap.h"
#include "service/requests.h"
#include "text/text_library.h"
#include "update/version_number.h"

QString SelfUpdateToolName() { return QString::fromLatin1(kServiceProductName).trimmed(); }

QString OwnClientVersion() { return QStringLiteral(TORVANE_VERSION_TEXT).trimmed(); }

AutoUpdateOffer CutAutoUpdateReply(const QString& reply) {
  AutoUpdateOffer offer;
  const qsizetype comma = reply.indexOf(u',');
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

bool CheckForSelfUpdate(const std::function<void(const QString& address)>& runDownload) {
  CMySoap soap;
  soap.AutoUpdate(ToUtf8(AutoUpdateRequest(SelfUpdateToolName(), OwnClientVersion())));
  if (soap.msgCode == -1) {
    platform::MessageBoxes().Show(Tx("FFFF04000003"), QString::fromLatin1(kServiceProductName),
                                  platform::MB_OK | platform::MB_ICONWARNING);
    return false;
  }
  if (soap.msgCode != 1) return false;

  const AutoUpdateOffer offer = CutAutoUpdateReply(soap.message);
  if (!offer.valid || !IsNewerClientVersion(offer.version, OwnClientVersion())) return false;
  if (runDownload) runDownload(offer.address);
  return true;
}
