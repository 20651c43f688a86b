// The platform's HTTP request on libcurl against a loopback mirror: the response head, the
// block-by-block body, cut and encoded bodies, refused connections and file names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http.h"
#include "support/mirror_stub.h"
#include "support/soap_stub_server.h"
#include "update/internet.h"

namespace {

using platform::HttpRequest;
using test_support::MirrorFaults;

// Reads until Read returns 0 or less and appends each block to the result; each block's size goes
// to sizes and the final return to last, so a test can tell a clean end (0) from a failure (-1).
std::string ReadBody(HttpRequest& request, std::vector<qint64>* sizes = nullptr,
                     qint64* last = nullptr) {
  std::string body;
  // One block-sized buffer is reused, and no Read asks for more than kBlockSize bytes.
  std::vector<char> block(HttpRequest::kBlockSize);
  for (;;) {
    const qint64 n = request.Read(block.data(), HttpRequest::kBlockSize);
    // Both the end and a failure stop the loop, and the body keeps every byte that arrived before
    // either.
    if (n <= 0) {
      if (last) *last = n;
      return body;
    }
    if (sizes) sizes->push_back(n);
    body.append(block.data(), static_cast<size_t>(n));
  }
}

TEST(HttpRequest, ReadsTheBodyInFullBlocksAndReportsTheHead) {
  test_support::MirrorStub mirror;
  const std::string content = test_support::PatternBytes(200000);
  mirror.AddFile("/d/A_V1.00_20180101_EN.zip", content);

  HttpRequest request;
  ASSERT_TRUE(request.Open(mirror.Url("/d/A_V1.00_20180101_EN.zip"), PlainRequestHeaders()));
  EXPECT_EQ(request.Status(), 200);
  EXPECT_EQ(request.ContentLength(), qint64(200000));
  EXPECT_FALSE(request.ContentEncoded());
  EXPECT_EQ(request.RemoteFileName(), QStringLiteral("A_V1.00_20180101_EN.zip"));
  EXPECT_EQ(request.Header(QStringLiteral("content-type")), QStringLiteral("application/zip"));

  std::vector<qint64> sizes;
  // last starts at 1, so the later check for 0 shows that ReadBody wrote it.
  qint64 last = 1;
  EXPECT_EQ(ReadBody(request, &sizes, &last), content);
  // 200000 = 3 × 65536 + 3392, so every block but the last comes back full.
  EXPECT_EQ(sizes, (std::vector<qint64>{65536, 65536, 65536, 3392}));
  EXPECT_EQ(last, 0);
  // The body is already at its end, so -1 here shows that a zero-sized read is refused and is not
  // read as a second end.
  EXPECT_EQ(request.Read(nullptr, 0), -1);  // a zero-sized read is refused, not taken as the end
}

TEST(HttpRequest, SendsTheHeaderBlockAndARangeAndReadsThePartialAnswer) {
  test_support::MirrorStub mirror;
  const std::string content = test_support::PatternBytes(100000);
  mirror.AddFile("/d/a.zip", content);

  HttpRequest request;
  ASSERT_TRUE(request.Open(mirror.Url("/d/a.zip"),
                           PlainRequestHeaders() + QStringLiteral("Range: bytes=40000-\r\n")));
  EXPECT_EQ(request.Status(), 206);
  // The head reports the range's start and the bytes still to come: 100000 - 40000 = 60000.
  EXPECT_EQ(request.RangeStart(), qint64(40000));
  EXPECT_EQ(request.ContentLength(), qint64(60000));
  EXPECT_EQ(ReadBody(request), content.substr(40000));

  const auto sent = mirror.Requests().at(0);
  EXPECT_EQ(sent.range, "bytes=40000-");
  EXPECT_EQ(sent.headers.at("Accept-Language"), "zh-cn");
  EXPECT_EQ(sent.headers.at("Accept-Encoding"), "gzip, deflate");
}

// The head still announces all 300000 bytes, but the body stops at 100000, so ReadBody's last read
// returns -1 rather than 0.
TEST(HttpRequest, ACutBodyEndsWithAFailureAfterTheBytesThatArrived) {
  test_support::MirrorStub mirror;
  const std::string content = test_support::PatternBytes(300000);
  mirror.AddFile("/d/a.zip", content);
  mirror.SetFaults("/d/a.zip", MirrorFaults{.cutAfter = 100000});

  HttpRequest request;
  ASSERT_TRUE(request.Open(mirror.Url("/d/a.zip"), PlainRequestHeaders()));
  EXPECT_EQ(request.ContentLength(), qint64(300000));
  // last starts at 0, so the expected -1 can only have come from ReadBody.
  qint64 last = 0;
  EXPECT_EQ(ReadBody(request, nullptr, &last), content.substr(0, 100000));
  EXPECT_EQ(last, -1);
  EXPECT_FALSE(request.ErrorText().isEmpty());
}

TEST(HttpRequest, AGzipBodyIsDecodedAndItsEncodedLengthReported) {
  test_support::MirrorStub mirror;
  const std::string content(200000, 'a');
  mirror.AddFile("/d/a.zip", content);
  mirror.SetFaults("/d/a.zip", MirrorFaults{.gzip = true});

  HttpRequest request;
  ASSERT_TRUE(request.Open(mirror.Url("/d/a.zip"), PlainRequestHeaders()));
  EXPECT_TRUE(request.ContentEncoded());
  // ContentLength and RawBytesReceived count the gzip bytes on the line, while Read hands out the
  // 200000 decoded bytes.
  const qint64 encoded = qint64(test_support::Gzip(content).size());
  EXPECT_EQ(request.ContentLength(), encoded);
  qint64 last = 1;
  EXPECT_EQ(ReadBody(request, nullptr, &last), content);
  EXPECT_EQ(last, 0);
  EXPECT_EQ(request.RawBytesReceived(), encoded);
}

// No file is added, so the mirror answers 404; Open still succeeds and leaves the status for the
// caller to judge.
TEST(HttpRequest, AnErrorStatusStillOpensWithItsStatus) {
  test_support::MirrorStub mirror;
  HttpRequest request;
  ASSERT_TRUE(request.Open(mirror.Url("/missing.zip"), PlainRequestHeaders()));
  EXPECT_EQ(request.Status(), 404);
}

// Nothing listens on the port, so the connection is refused: Open fails, no status is set (0), and
// Read gives -1.
TEST(HttpRequest, ARefusedConnectionDoesNotOpen) {
  HttpRequest request;
  const QString url =
      QStringLiteral("http://127.0.0.1:%1/a.zip").arg(test_support::UnusedLoopbackPort());
  EXPECT_FALSE(request.Open(url, PlainRequestHeaders()));
  EXPECT_FALSE(request.IsOpen());
  EXPECT_EQ(request.Status(), 0);
  EXPECT_FALSE(request.ErrorText().isEmpty());
  char byte;
  EXPECT_EQ(request.Read(&byte, 1), -1);
}

TEST(HttpRequest, WithoutAnAcceptEncodingLineNoneIsSentAndUserAgentAndNoCacheApply) {
  test_support::MirrorStub mirror;
  mirror.AddFile("/kestrin.bin", "x");
  HttpRequest request;
  HttpRequest::Options options;
  options.userAgent = QStringLiteral("Agent42");
  options.noCache = true;
  ASSERT_TRUE(request.Open(mirror.Url("/kestrin.bin"), LinkFileRequestHeaders(), options));
  const auto sent = mirror.Requests().at(0);
  EXPECT_EQ(sent.headers.count("Accept-Encoding"), 0u);
  EXPECT_EQ(sent.headers.at("User-Agent"), "Agent42");
  EXPECT_EQ(sent.headers.at("Pragma"), "no-cache");
  EXPECT_EQ(sent.headers.at("Accept"), "*/*");
}

// A name is the decoded last path segment without its query; when it decodes to "..", holds a
// slash or backslash, or is missing, the result is empty.
TEST(HttpRequest, FileNamesFromAddressesStayPlainNames) {
  const struct {
    const char* url;
    const char* name;
  } cases[] = {
      {"http://h/a/b/NAME_V1.00_20180101_EN.zip", "NAME_V1.00_20180101_EN.zip"},
      {"http://h/a/b/My%20File.zip?x=1", "My File.zip"},
      {"http://h/a/..%2F..%2Fetc%2Fx.zip", ""},
      {"http://h/a/..%5Cx.zip", ""},
      {"http://h/a/%2e%2e", ""},
      {"http://h/a/", ""},
      {"http://h", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HttpRequest::FileNameFromUrl(QString::fromLatin1(c.url)), QString::fromLatin1(c.name))
        << c.url;
}

}  // namespace
