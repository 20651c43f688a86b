/*
 * Provides the catalogue's default service over CMySoap. Each call makes a fresh CMySoap, sends
 * UTF-8 text and copies its code, message and result code into an Answer. The no-result trace is
 * added only when an HTTP status was seen.
 */
#include "service/my_soap.h"
#include "update/catalogue.h"

namespace {

QString TraceOf(const CMySoap& soap) { return soap.httpStatus != 0 ? soap.noResultTrace : QString(); }

class SoapCatalogueService final : public ICatalogueService {
 public:
  Answer ProductUpdateInfro(const QString& loginName, int serialId) override {
    CMySoap soap;
    soap.ProductUpdateInfro(ToUtf8(loginName), serialId);
    return {soap.msgCode, soap.GetMessage(), soap.resultCode, TraceOf(soap)};
  }
  Answer PostBackServer(const QString& requestJson) override {
    CMySoap soap;
    soap.PostBackServer(ToUtf8(requestJson));
    return {soap.msgCode, soap.GetMessage(), soap.resultCode, TraceOf(soap)};
  }
};

}  // namespace

// One static instance is shared by every catalogue built without its own service.
ICatalogueService& ServiceForCatalogue() {
  static SoapCatalogueService service;
  return service;
}
