// Fault injection: each rule does what it says, on the path it names only.
#include <zlib.h>

#include <QFile>

#include <chrono>

#include "devserver_fixture.h"

namespace devserver_test {
namespace {

// Any rule on /mirror/ or on /mirror/Make/EOBD/ applies to this file.
const std::string kFile = "/mirror/Make/EOBD/EOBD_V10.20_20240301_EN.zip";
// Same folder, another file: a rule naming kFile exactly must leave it alone.
const std::string kOther = "/mirror/Make/EOBD/EOBD_V10.20_20240301_DE.zip";

class FaultsTest : public DevserverTest {
 protected:
  // Expected bytes are read straight from the server's data folder, under the same path as the
  // URL; a missing file gives an empty string.
  static std::string FileBytes(const std::string& urlPath) {
    QFile f(Server().DataFolder() + QString::fromStdString(urlPath));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  }
  // Decompression is off, so a gzip rule's bytes arrive as sent and Content-Length can be compared
  // with the body size.
  static httplib::Result Get(const std::string& path, const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", Port());
    client.set_decompress(false);
    return client.Get(path, headers);
  }
  // Bytes that arrived before the connection closed, whatever the outcome.
  static std::string Received(const std::string& path, int* status) {
    httplib::Client client("127.0.0.1", Port());
    std::string body;
    *status = 0;
    // The response handler records the status before any body arrives, and the receiver keeps
    // every chunk, so the bytes are there even when the connection drops.
    auto res = client.Get(
        path,
        [&](const httplib::Response& r) {
          *status = r.status;
          return true;
        },
        [&](const char* data, size_t n) {
          body.append(data, n);
          return true;
        });
    // For example, a 200 cut short gives -200, while no response at all leaves 0.
    if (!res) *status = -*status;  // negative: the transfer broke off
    return body;
  }
};

TEST_F(FaultsTest, RefuseTheFirstRequestsOfAPath) {
  // refuse = 3 drops the first three connections for any path under the folder; the fourth gets
  // the whole file.
  ASSERT_TRUE(Server().SetFault({.path = "/mirror/Make/EOBD/", .refuse = 3}));
  for (int i = 0; i < 3; ++i) {
    auto res = Get(kFile);
    EXPECT_FALSE(res) << "request " << i << " got status " << (res ? res->status : 0);
  }
  auto res = Get(kFile);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, FileBytes(kFile));
  // The log shows the refusals.
  int refused = 0;
  for (const auto& r : Server().Requests("/mirror/Make/EOBD/")) {
    // Each entry marked refused adds one, since the bool converts to 0 or 1.
    refused += r.toObject().value("fault").toString() == "refused";
  }
  EXPECT_EQ(refused, 3);
}

TEST_F(FaultsTest, StatusForTheNextRequestsOrEvery) {
  // statusTimes = 2 counts only requests to kFile: the kOther request in between uses none up, so
  // the third kFile request is the first 200.
  ASSERT_TRUE(Server().SetFault({.path = kFile.c_str(), .status = 503, .statusTimes = 2}));
  EXPECT_EQ(Get(kFile)->status, 503);
  EXPECT_EQ(Get(kOther)->status, 200);  // another path is untouched
  EXPECT_EQ(Get(kFile)->status, 503);
  EXPECT_EQ(Get(kFile)->status, 200);

  // Without statusTimes the rule holds for every request until it is cleared.
  ASSERT_TRUE(Server().SetFault({.path = "/mirror/", .status = 404}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get(kOther)->status, 404);
  ASSERT_TRUE(Server().ClearFaults());
  EXPECT_EQ(Get(kOther)->status, 200);
}

TEST_F(FaultsTest, CutATransferAfterKBytes) {
  const std::string file = FileBytes(kFile);
  // cutTimes = 1: only the first transfer under /mirror/ stops after 5000 bytes.
  ASSERT_TRUE(Server().SetFault({.path = "/mirror/", .cutAfter = 5000, .cutTimes = 1}));
  int status = 0;
  const std::string part = Received(kFile, &status);
  EXPECT_EQ(status, -200);  // announced the whole length, then closed
  EXPECT_EQ(part, file.substr(0, 5000));
  // The resume is not cut again, and gets the rest.
  auto rest = Get(kFile, {{"Range", "bytes=5000-"}});
  ASSERT_TRUE(rest);
  // 206 for the remainder; the two parts joined must give the file byte for byte.
  EXPECT_EQ(rest->status, 206);
  EXPECT_EQ(part + rest->body, file);
}

TEST_F(FaultsTest, CutEveryTransferAlsoCutsResumes) {
  // Without cutTimes every transfer is cut, counted from where the range starts.
  ASSERT_TRUE(Server().SetFault({.path = "/mirror/", .cutAfter = 1000}));
  int status = 0;
  EXPECT_EQ(Received(kFile, &status).size(), 1000u);
  httplib::Client client("127.0.0.1", Port());
  std::string body;
  // Streams into body, so the bytes kept before the cut survive; the call's own result is not
  // checked.
  client.Get(kFile, {{"Range", "bytes=1000-"}}, [&](const char* d, size_t n) {
    body.append(d, n);
    return true;
  });
  // The resume from byte 1000 also stops after 1000 bytes, so it holds bytes 1000 to 1999.
  EXPECT_EQ(body, FileBytes(kFile).substr(1000, 1000));
}

TEST_F(FaultsTest, IgnoreRange) {
  // With ignoreRange the whole file comes back as 200, with no Content-Range.
  ASSERT_TRUE(Server().SetFault({.path = "/mirror/", .ignoreRange = true}));
  auto res = Get(kFile, {{"Range", "bytes=100-"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_FALSE(res->has_header("Content-Range"));
  EXPECT_EQ(res->body, FileBytes(kFile));
}

TEST_F(FaultsTest, GzipContentEncoding) {
  ASSERT_TRUE(Server().SetFault({.path = "/Update/download/", .gzip = true}));
  auto res = Get("/Update/download/kestrin.bin");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("Content-Encoding"), "gzip");
  // Content-Length counts the compressed bytes, not the file size.
  EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(res->body.size()));
  // Inflate what came, as a client that honours the encoding does.
  z_stream z{};
  // 15 selects a 32 KiB window, and adding 16 expects a gzip header and trailer instead of a zlib
  // wrapper.
  ASSERT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  // One inflate call with Z_FINISH into 4096 bytes: the check passes only while the file inflates
  // to at most that size.
  std::string out(4096, '\0');
  z.next_in = reinterpret_cast<Bytef*>(res->body.data());
  z.avail_in = static_cast<uInt>(res->body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  // Served under /Update/download/, but read from /download/ in the data folder.
  EXPECT_EQ(out, FileBytes("/download/kestrin.bin"));
}

TEST_F(FaultsTest, RateLimit) {
  // 64 KiB at 256 KiB/s takes a quarter of a second; without the limit it takes far less.
  const std::string path = "/mirror/Make/BENZ/BENZ_V12.00_20240410_EN.zip";
  ASSERT_TRUE(Server().SetFault({.path = "/mirror/", .rate = 262144}));
  const auto start = std::chrono::steady_clock::now();
  // 65536 bytes at 262144 bytes per second need 250 ms; the check allows down to 200 ms for timing
  // slack.
  auto res = Get(path, {{"Range", "bytes=0-65535"}});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body.size(), 65536u);
  EXPECT_GE(elapsed, std::chrono::milliseconds(200));
}

TEST_F(FaultsTest, SoapFaultsAndCannedReplies) {
  const std::string request = R"({"login_name":"demo"})";
  // Each new rule on /webs/ takes over from the last: after the canned reply below, the fault
  // rules no longer show.
  ASSERT_TRUE(Server().SetFault({.path = "/webs/", .soapFault = "1.1"}));
  auto answer = CallRaw(Port(), "GetUserInfor", request);
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.faultCode, "soap:Server");

  ASSERT_TRUE(Server().SetFault({.path = "/webs/", .soapFault = "1.2"}));
  answer = CallRaw(Port(), "GetUserInfor", request);
  EXPECT_EQ(answer.status, 500);
  // A 1.2 fault comes with the 1.2 content type; PostSoap reads its code from Code/Value and its
  // text from Reason/Text.
  EXPECT_EQ(answer.contentType, "application/soap+xml; charset=utf-8");
  EXPECT_EQ(answer.faultCode, "soap12:Receiver");
  EXPECT_FALSE(answer.faultString.empty());

  // The canned text replaces the JSON inside Result unchanged, even with MSG_CODE as a string.
  ASSERT_TRUE(Server().SetFault({.path = "/webs/", .reply = QString(R"({"MSG_CODE":"1"})")}));
  answer = CallRaw(Port(), "GetUserInfor", request);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.result, R"({"MSG_CODE":"1"})");

  // An empty reply still yields a Result element with no text, which hasResult tells apart from no
  // element at all.
  ASSERT_TRUE(Server().SetFault({.path = "/webs/", .reply = QString()}));
  answer = CallRaw(Port(), "GetUserInfor", request);
  EXPECT_TRUE(answer.hasResult);
  EXPECT_EQ(answer.result, "");

  // omitResult keeps the Response element but drops the Result inside it.
  ASSERT_TRUE(Server().SetFault({.path = "/webs/", .omitResult = true}));
  answer = CallRaw(Port(), "GetUserInfor", request);
  EXPECT_EQ(answer.status, 200);
  EXPECT_FALSE(answer.hasResult);
  EXPECT_NE(answer.body.find("GetUserInforResponse"), std::string::npos);

  // A plain status rule applies to /webs/ just as to the mirror.
  ASSERT_TRUE(Server().SetFault({.path = "/webs/", .status = 500}));
  EXPECT_EQ(CallRaw(Port(), "GetUserInfor", request).status, 500);
}

// A rule naming an operation changes that operation's answers only.
TEST_F(FaultsTest, SoapFaultsForOneOperation) {
  ASSERT_TRUE(Server().SetFault({.path = "/webs/", .soapFault = "1.1", .operation = "ProductUpdateInfro"}));
  auto answer = CallRaw(Port(), "ProductUpdateInfro", R"({"login_name":"demo","serialid":1002})");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.faultCode, "soap:Server");
  answer = CallRaw(Port(), "GetUserInfor", R"({"login_name":"demo"})");
  EXPECT_EQ(answer.status, 200);
  // The operation not named in the rule gets its normal answer.
  EXPECT_NE(answer.result.find(R"("MSG_CODE":1)"), std::string::npos) << answer.result;

  // The new rule for GetUserInfor takes over, so ProductUpdateInfro answers with a Result again.
  ASSERT_TRUE(Server().SetFault({.path = "/webs/", .omitResult = true, .operation = "GetUserInfor"}));
  EXPECT_FALSE(CallRaw(Port(), "GetUserInfor", R"({"login_name":"demo"})").hasResult);
  EXPECT_TRUE(CallRaw(Port(), "ProductUpdateInfro", R"({"login_name":"demo","serialid":1002})").hasResult);
}

TEST_F(FaultsTest, BadRulesAreRefused) {
  // A path without its leading slash, a status that is no HTTP status, an unknown key, an unknown
  // SOAP version and a body that is not JSON must each get 400.
  for (const char* body : {R"({"path":"mirror"})", R"({"status":42})", R"({"bogus":1})",
                           R"({"soap_fault":"2.0"})", "not json"}) {
    int status = 0;
    // The status comes back through the pointer; the reply body is not checked.
    Server().Admin("POST", "faults", body, &status);
    EXPECT_EQ(status, 400) << body;
  }
}

// Rules given on the command line work from the first request on.
TEST(DevserverOptions, FaultOptionAtStart) {
  // A process of its own, not the suite's shared one, so the rules apply from its first request
  // and it stops with the test.
  test_support::DevserverProcess server;
  // Each --fault carries one rule as comma-separated key=value pairs; the two rules here act on
  // different paths side by side.
  ASSERT_TRUE(server.Start({"--fault", "path=/mirror/,refuse=2", "--fault",
                            "path=/Update/download/,status=500,status_times=1"}))
      << server.Error().toStdString();
  httplib::Client client("127.0.0.1", server.Port());
  // refuse=2: two refusals, then the third request succeeds; status_times=1 gives the link file
  // one 500 and then 200.
  EXPECT_FALSE(client.Get(kFile));
  EXPECT_FALSE(client.Get(kFile));
  auto ok = client.Get(kFile);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(client.Get("/Update/download/kestrin.bin")->status, 500);
  EXPECT_EQ(client.Get("/Update/download/kestrin.bin")->status, 200);
}

}  // namespace
}  // namespace devserver_test
