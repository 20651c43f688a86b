/*
 * Reads SOAP 1.1 document/literal requests with pugixml, checks them strictly and builds response
 * and fault envelopes. pugixml keeps qualified names as written, so namespaces are resolved by
 * walking xmlns declarations up the element chain. ReadSoapRequest checks in a fixed order and
 * returns the first failure as a fault: the XML parses, the Envelope is in the 1.1 namespace and
 * holds an optional Header then a Body, there is no encodingStyle, the Body holds one known
 * operation in the service namespace, and a quoted SOAPAction names that operation. The argument
 * must be a single text-only element. Every output builder starts from NewEnvelope and is saved as
 * raw UTF-8.
 */
#include "soap.h"

#include <pugixml.hpp>

#include <array>
#include <sstream>
#include <vector>

namespace devserver {
namespace {

// The 13 operation names the service accepts; ArgumentElement is the only lookup into them.
constexpr std::array<std::string_view, 13> kOperations = {
    "UserLogin",        "OEM_UserReg",     "OEM_UserVerification", "OEM_UserFindPassword",
    "OEM_UserResetPassword", "GetUserInfor", "UpdateUserInfo",     "UserComplaint",
    "SoftwareInfo",     "UserProductInfo", "ProductUpdateInfro",   "PostBackServer",
    "AutoUpdate"};

constexpr std::string_view kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// Strips any prefix: "soap:Envelope" gives "Envelope", an unprefixed name is returned unchanged.
std::string_view LocalName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Empty for an unprefixed name; "soap:Body" gives "soap".
std::string_view Prefix(std::string_view qualified) {
  const auto colon = qualified.find(':');
  return colon == std::string_view::npos ? std::string_view{} : qualified.substr(0, colon);
}

// pugixml keeps names as written; the namespace of a prefix is found on the element or the
// nearest ancestor that declares it.
std::string NamespaceOfPrefix(pugi::xml_node node, std::string_view prefix) {
  // An empty prefix looks up the default "xmlns". The loop stops at the first non-element, the
  // document node.
  const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
  for (; node && node.type() == pugi::node_element; node = node.parent()) {
    if (auto a = node.attribute(attribute.c_str())) return a.value();
  }
  // The "xml" prefix is bound by the XML rules without any declaration. Any other undeclared
  // prefix resolves to an empty namespace.
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  return {};
}

std::string NamespaceOf(const pugi::xml_node& node) {
  return NamespaceOfPrefix(node, Prefix(node.name()));
}

bool Is(const pugi::xml_node& node, std::string_view ns, std::string_view local) {
  return LocalName(node) == local && NamespaceOf(node) == ns;
}

bool IsDeclaration(const pugi::xml_attribute& a) {
  std::string_view name = a.name();
  return name == "xmlns" || name.substr(0, 6) == "xmlns:";
}

// An attribute in a given namespace (attributes without a prefix have no namespace).
bool HasAttribute(const pugi::xml_node& node, std::string_view ns, std::string_view local) {
  for (auto a : node.attributes()) {
    // Namespace declarations are skipped because they are not attributes in a namespace.
    if (IsDeclaration(a)) continue;
    std::string_view name = a.name();
    const auto p = Prefix(name);
    if (p.empty()) continue;
    // Example: "env:encodingStyle" matches when an xmlns:env in scope names the 1.1 envelope
    // namespace, whatever the prefix is called.
    if (name.substr(p.size() + 1) == local && NamespaceOfPrefix(node, p) == ns) return true;
  }
  return false;
}

// Under parse_default pugixml drops whitespace-only text, so indentation between elements does not
// count as text here.
bool HasText(const pugi::xml_node& node) {
  for (auto c : node.children()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) return true;
  }
  return false;
}

std::vector<pugi::xml_node> Elements(const pugi::xml_node& node) {
  std::vector<pugi::xml_node> out;
  for (auto c : node.children()) {
    if (c.type() == pugi::node_element) out.push_back(c);
  }
  return out;
}

SoapFault Client(std::string text) { return {SoapFault::Code::Client, std::move(text)}; }

// Only spaces and tabs are trimmed; an all-blank value becomes empty.
std::string Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

std::string Save(const pugi::xml_document& doc) {
  std::ostringstream out;
  // format_raw adds no indentation or line breaks, so the output is exactly the built tree.
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

// Writes the declaration and an Envelope that declares the given prefix plus xsi and xsd, and
// returns the Body for the caller to fill.
pugi::xml_node NewEnvelope(pugi::xml_document& doc, const char* prefix, std::string_view ns) {
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "utf-8";
  auto envelope = doc.append_child((std::string(prefix) + ":Envelope").c_str());
  envelope.append_attribute((std::string("xmlns:") + prefix).c_str()) = std::string(ns).c_str();
  envelope.append_attribute("xmlns:xsi") = std::string(kXsiNamespace).c_str();
  envelope.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
  return envelope.append_child((std::string(prefix) + ":Body").c_str());
}

const char* CodeName(SoapFault::Code code, bool soap12) {
  switch (code) {
    case SoapFault::Code::VersionMismatch: return "VersionMismatch";
    case SoapFault::Code::Client: return soap12 ? "Sender" : "Client";
    case SoapFault::Code::Server: return soap12 ? "Receiver" : "Server";
  }
  // Reached only for a code value outside the enumerators.
  return "Server";
}

}  // namespace

std::string_view ArgumentElement(std::string_view operation) {
  for (auto op : kOperations) {
    // "UserComplaint" takes "contents", every other known operation "information"; an unknown name
    // yields the empty view that ReadSoapRequest treats as unknown.
    if (op == operation) return op == "UserComplaint" ? "contents" : "information";
  }
  return {};
}

std::variant<SoapCall, SoapFault> ReadSoapRequest(std::string_view body,
                                                  const std::optional<std::string>& soapAction) {
  pugi::xml_document doc;
  // encoding_auto lets pugixml detect the encoding from a byte order mark or the declaration.
  const auto parsed = doc.load_buffer(body.data(), body.size(), pugi::parse_default,
                                      pugi::encoding_auto);
  if (!parsed) {
    return Client("malformed XML: " + std::string(parsed.description()) + " at offset " +
                  std::to_string(parsed.offset));
  }
  const auto envelope = doc.document_element();
  if (LocalName(envelope) != "Envelope") return Client("the root element is not a SOAP Envelope");
  const auto envNs = NamespaceOf(envelope);
  // A wrong envelope namespace is reported as VersionMismatch, not as a Client fault.
  if (envNs != kSoap11Namespace) {
    return SoapFault{SoapFault::Code::VersionMismatch,
                     "expected a SOAP 1.1 envelope, got namespace '" + envNs + "'"};
  }
  if (HasText(envelope)) return Client("text directly inside the Envelope");

  pugi::xml_node soapBody;
  const auto parts = Elements(envelope);
  // Accepts exactly [Body] or [Header, Body]. A Header passes only at index 0 of two children, and
  // a Body only in last place. [Header, Header, Body] fails at index 1. An empty Envelope skips
  // the loop and fails below for lacking a Body.
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i == 0 && parts.size() == 2 && Is(parts[i], kSoap11Namespace, "Header")) continue;
    if (i + 1 == parts.size() && Is(parts[i], kSoap11Namespace, "Body")) {
      soapBody = parts[i];
      continue;
    }
    return Client("unexpected element '" + std::string(parts[i].name()) + "' in the Envelope");
  }
  if (!soapBody) return Client("the Envelope has no Body");
  for (auto node : {envelope, soapBody}) {
    if (HasAttribute(node, kSoap11Namespace, "encodingStyle")) {
      return Client("document/literal messages carry no encodingStyle");
    }
  }
  if (HasText(soapBody)) return Client("text directly inside the Body");

  const auto elements = Elements(soapBody);
  if (elements.size() != 1) {
    return Client("the Body must hold exactly one operation element, it holds " +
                  std::to_string(elements.size()));
  }
  const auto request = elements.front();
  const std::string operation(LocalName(request));
  const auto argumentName = ArgumentElement(operation);
  if (NamespaceOf(request) != kServiceNamespace || argumentName.empty()) {
    return Client("unknown operation '" + std::string(request.name()) + "' in namespace '" +
                  NamespaceOf(request) + "'");
  }

  if (!soapAction) return Client("the SOAPAction header is missing");
  const std::string action = Trim(*soapAction);
  // The expected action is the service namespace followed directly by the operation name.
  const std::string expected = std::string(kServiceNamespace) + operation;
  // A header of just two quote marks passes this check and then fails the match below with an
  // empty URI.
  if (action.size() < 2 || action.front() != '"' || action.back() != '"') {
    return Client("the SOAPAction header must be a quoted URI, got " + action);
  }
  if (action.substr(1, action.size() - 2) != expected) {
    return Client("SOAPAction " + action + " does not match the body element " + operation +
                  " (expected \"" + expected + "\")");
  }

  if (HasAttribute(request, kSoap11Namespace, "encodingStyle") ||
      HasAttribute(request, kXsiNamespace, "type")) {
    return Client("document/literal: no encodingStyle or xsi:type on " + operation);
  }
  if (HasText(request)) return Client("text directly inside " + operation);
  const auto arguments = Elements(request);
  // The single child must be in the service namespace with the operation's argument name, e.g.
  // "information" for UserLogin.
  if (arguments.size() != 1 || !Is(arguments.front(), kServiceNamespace, argumentName)) {
    return Client(operation + " must hold exactly one element " + std::string(argumentName) +
                  " in namespace " + std::string(kServiceNamespace));
  }
  const auto argument = arguments.front();
  if (HasAttribute(argument, kXsiNamespace, "type")) {
    return Client("document/literal: no xsi:type on " + std::string(argumentName));
  }
  if (HasAttribute(argument, kXsiNamespace, "nil")) {
    return Client(std::string(argumentName) + " is nil");
  }
  if (!Elements(argument).empty()) {
    return Client(std::string(argumentName) + " must hold text only");
  }
  SoapCall call{operation, {}};
  // Text and CDATA pieces are joined in order and comments are ignored: "a<![CDATA[b]]>c" gives
  // "abc"; no text gives an empty argument.
  for (auto c : argument.children()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) call.argument += c.value();
  }
  return call;
}

// The response element declares the service namespace as its default. An empty result yields an
// empty Result element, and nullopt yields none at all.
std::string SoapResponse(std::string_view operation, const std::optional<std::string>& result) {
  pugi::xml_document doc;
  auto body = NewEnvelope(doc, "soap", kSoap11Namespace);
  auto response = body.append_child((std::string(operation) + "Response").c_str());
  response.append_attribute("xmlns") = std::string(kServiceNamespace).c_str();
  if (result) {
    auto element = response.append_child((std::string(operation) + "Result").c_str());
    if (!result->empty()) element.text().set(result->c_str());
  }
  return Save(doc);
}

// The faultcode is always "soap:"-prefixed and detail is left empty.
std::string SoapFault11(const SoapFault& fault) {
  pugi::xml_document doc;
  auto body = NewEnvelope(doc, "soap", kSoap11Namespace);
  auto f = body.append_child("soap:Fault");
  f.append_child("faultcode").text().set(
      (std::string("soap:") + CodeName(fault.code, false)).c_str());
  f.append_child("faultstring").text().set(fault.text.c_str());
  f.append_child("detail");
  return Save(doc);
}

// The Value carries the 1.2 name and the Subcode the 1.1 name: a Client fault gives Value
// "soap12:Sender" with Subcode "soap12:Client".
std::string SoapFault12(const SoapFault& fault) {
  pugi::xml_document doc;
  auto body = NewEnvelope(doc, "soap12", kSoap12Namespace);
  auto f = body.append_child("soap12:Fault");
  auto code = f.append_child("soap12:Code");
  code.append_child("soap12:Value").text().set(
      (std::string("soap12:") + CodeName(fault.code, true)).c_str());
  auto sub = code.append_child("soap12:Subcode");
  sub.append_child("soap12:Value").text().set(
      (std::string("soap12:") + CodeName(fault.code, false)).c_str());
  auto text = f.append_child("soap12:Reason").append_child("soap12:Text");
  text.append_attribute("xml:lang") = "en";
  text.text().set(fault.text.c_str());
  return Save(doc);
}

}  // namespace devserver
