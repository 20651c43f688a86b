#pragma once
// The SOAP 1.1 document/literal envelope of the service: one string in, one string out.
// Requests are read with a real XML parser and checked strictly (envelope namespace, one body
// element in the service namespace, the SOAPAction naming the same operation, the single
// argument element), so that a client that builds a wrong message gets a fault, not an answer.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace devserver {

inline constexpr std::string_view kServiceNamespace = "http://tempuri.org/";
inline constexpr std::string_view kSoap11Namespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kSoap12Namespace = "http://www.w3.org/2003/05/soap-envelope";

struct SoapCall {
  std::string operation;
  std::string argument;  // the JSON text of the request element
};

struct SoapFault {
  enum class Code { VersionMismatch, Client, Server };
  Code code = Code::Client;
  std::string text;
};

// The operation's request child: "information", or "contents" for UserComplaint.
// Empty for a name that is not an operation of the service.
std::string_view ArgumentElement(std::string_view operation);

// soapAction is the raw HTTP header value (nullopt when the header is missing).
std::variant<SoapCall, SoapFault> ReadSoapRequest(std::string_view body,
                                                  const std::optional<std::string>& soapAction);

// <op>Response/<op>Result with the result text; without the result element when result is
// nullopt.
std::string SoapResponse(std::string_view operation, const std::optional<std::string>& result);
std::string SoapFault11(const SoapFault& fault);
// SOAP 1.2 form, for fault injection: Code/Value with a Subcode naming the 1.1 code.
std::string SoapFault12(const SoapFault& fault);

}  // namespace devserver
