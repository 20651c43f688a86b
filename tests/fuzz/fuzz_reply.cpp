// Service replies: the generic reply reading of every operation, then the list readers on the
// data text it leaves, as the pages do.
#include <QStringList>

#include "fuzz_support.h"
#include "service/my_soap.h"
#include "service/records.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ProgramFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto operation = static_cast<CMySoap::Operation>(
      data[0] % (static_cast<int>(CMySoap::Operation::AutoUpdate) + 1));
  const QString reply = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                          static_cast<qsizetype>(size - 1));
  CMySoap soap;
  soap.replyText = reply;
  soap.ReadReply(operation);
  if (soap.msgCode < -1 || soap.msgCode > 9) fuzz::Fail("msgCode out of range");

  // The list readers get both the cut data text and the whole reply.
  for (const QString& text : {soap.message, reply}) {
    for (const ProductRecord& product : ReadProductList(text)) (void)product.label.size();
    (void)ReadSoftwareList(text);
    (void)ReadUpgradeItems(text);
    std::vector<std::map<QString, QString>> records;
    const int added = ReadRecordList(
        text, {QStringLiteral("},{"), QStringLiteral(","), QStringLiteral(":")}, records);
    if (added < 0 || static_cast<size_t>(added) != records.size()) fuzz::Fail("record count");
    (void)LeadingInt(text);
  }
  return 0;
}
