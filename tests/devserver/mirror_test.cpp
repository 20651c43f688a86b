// The download mirror and the download link folder: lengths, byte ranges, the link file, and
// the seeded archives themselves.
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QFile>

#include <set>

#include "devserver_fixture.h"

namespace devserver_test {
namespace {

// A seeded archive over 200000 bytes, large enough for every range below.
const std::string kBenz = "/mirror/Make/BENZ/BENZ_V12.00_20240410_EN.zip";

class MirrorTest : public DevserverTest {
 protected:
  // Expected bytes, read from the data folder under the URL's path; empty when the file is
  // missing.
  static QByteArray FileBytes(const std::string& urlPath) {
    QFile f(Server().DataFolder() + QString::fromStdString(urlPath));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static httplib::Result Get(const std::string& path, const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", Port());
    return client.Get(path, headers);
  }
};

TEST_F(MirrorTest, WholeFileWithItsLength) {
  const QByteArray file = FileBytes(kBenz);
  // Rules out a missing or empty seed, which would let the body comparison pass on nothing.
  ASSERT_GT(file.size(), 200000);
  auto res = Get(kBenz);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(file.size()));
  EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes");
  EXPECT_EQ(res->body, file.toStdString());
}

TEST_F(MirrorTest, ByteRanges) {
  const std::string file = FileBytes(kBenz).toStdString();
  const auto size = file.size();
  // Range header, expected status, and the expected slice as start and length. An end past the
  // file is cut at the last byte, -500 means the last 500 bytes, and a start equal to the size
  // gets 416. For a 300000-byte file, bytes=100-300500 gives bytes 100-299999/300000.
  struct Case {
    std::string range;
    int status;
    size_t first, length;
  } cases[] = {
      {"bytes=1000-", 206, 1000, size - 1000},
      {"bytes=0-99", 206, 0, 100},
      {"bytes=100-" + std::to_string(size + 500), 206, 100, size - 100},
      {"bytes=-500", 206, size - 500, 500},
      {"bytes=" + std::to_string(size - 1) + "-", 206, size - 1, 1},
      {"bytes=" + std::to_string(size) + "-", 416, 0, 0},
  };
  for (const auto& c : cases) {
    auto res = Get(kBenz, {{"Range", c.range}});
    ASSERT_TRUE(res) << c.range;
    EXPECT_EQ(res->status, c.status) << c.range;
    if (c.status == 206) {
      EXPECT_EQ(res->body, file.substr(c.first, c.length)) << c.range;
      EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(c.length)) << c.range;
      // Content-Range names the first and last byte inclusive, hence first + length - 1, then the
      // full size.
      EXPECT_EQ(res->get_header_value("Content-Range"),
                "bytes " + std::to_string(c.first) + "-" + std::to_string(c.first + c.length - 1) +
                    "/" + std::to_string(size))
          << c.range;
    } else {
      EXPECT_EQ(res->get_header_value("Content-Range"), "bytes */" + std::to_string(size));
    }
  }
}

TEST_F(MirrorTest, LinkFileNamesThisMirror) {
  auto res = Get("/Update/download/kestrin.bin");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(res->body.size()));
  // CRLF-separated lines with an empty accelerate key and Server set to this mirror's base URL.
  EXPECT_EQ(res->body, "[download]\r\naccelerate=\r\nServer=" + Server().MirrorBase().toStdString() + "\r\n");
  // The link folder URL carries this instance's own port.
  EXPECT_EQ(Server().DownloadLink().toStdString(),
            "http://127.0.0.1:" + std::to_string(Port()) + "/Update/download/");
}

TEST_F(MirrorTest, NothingOutsideTheFolders) {
  // A missing file, parent steps both plain and percent-encoded, a folder, a step from the link
  // folder into the mirror, and the database at the root must each get 404.
  for (const std::string path : {"/mirror/Make/NONE.zip", "/mirror/../devserver.sqlite3",
                                 "/mirror/%2e%2e/devserver.sqlite3", "/mirror/Make",
                                 "/Update/download/../mirror/Make/BENZ/BENZ_V12.00_20240410_EN.zip",
                                 "/devserver.sqlite3"}) {
    auto res = Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
  }
}

// The archives are real zip files in the package folder layout a card expects.
TEST_F(MirrorTest, SeededArchivesHoldPackageFolders) {
  // encrypted: every file entry has the zip encryption flag; marker: car.bmp sits in the top
  // folder.
  struct Case {
    QString file;
    QString top;
    bool encrypted;
    bool marker;
  } cases[] = {
      {"Make/EOBD/EOBD_V10.20_20240301_DE.zip", "EOBD/", false, true},
      {"Make/TOYOTA/TOYOTA_V9.30_20240220_EN.zip", "TOYOTA/", true, true},
      {"SAS/HONDA/SAS_HONDA_V2.10_20240105_EN.zip", "HONDA/", false, true},
      {"Function/TPMS/TPMS_V3.05_20240312_EN.zip", "TPMS/", false, false},
      {"OS/MX808/MX808_SYS_SOFTWARE_V10.20_20240301_EN.zip", "Scan/", false, false},
  };
  for (const auto& c : cases) {
    const QString path = Server().MirrorFolder() + "/" + c.file;
    QuaZip zip(path);
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip)) << path.toStdString();
    std::set<QString> names;
    // Every entry, directories included, must sit under the case's top folder.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
      const QString name = zip.getCurrentFileName();
      EXPECT_TRUE(name.startsWith(c.top)) << name.toStdString();
      names.insert(name);
      // Directory entries end in / and have no data to read.
      if (name.endsWith('/')) continue;
      QuaZipFileInfo64 info;
      ASSERT_TRUE(zip.getCurrentFileInfo(&info));
      // Bit 0 of the zip general-purpose flags marks an encrypted entry.
      EXPECT_EQ((info.flags & 1) != 0, c.encrypted) << name.toStdString();
      QuaZipFile entry(&zip);
      // Only encrypted archives are opened with the archive password; the others are opened with
      // none.
      ASSERT_TRUE(entry.open(QIODevice::ReadOnly, c.encrypted ? "quillbrookx_Arc$%^" : nullptr));
      const QByteArray data = entry.readAll();
      entry.close();
      EXPECT_EQ(entry.getZipError(), UNZ_OK) << name.toStdString();  // CRC checked on close
      EXPECT_EQ(static_cast<quint64>(data.size()), info.uncompressedSize);
      if (name.endsWith("version.txt")) {
        // version.txt holds the version found between underscores in the file name, e.g. V10.20
        // for EOBD_V10.20_20240301_DE.zip; trimmed drops the line end.
        EXPECT_TRUE(c.file.contains("_" + QString::fromUtf8(data).trimmed() + "_")) << data.toStdString();
      }
    }
    EXPECT_TRUE(names.count(c.top + "version.txt")) << c.file.toStdString();
    // The two letters before .zip, e.g. DE in ..._DE.zip, so DE.cfg is expected.
    const QString language = c.file.mid(c.file.size() - 6, 2);
    EXPECT_TRUE(names.count(c.top + language + ".cfg")) << c.file.toStdString();
    // car.bmp must be present exactly when marker is set.
    EXPECT_EQ(names.count(c.top + "car.bmp") == 1, c.marker) << c.file.toStdString();
  }
}

TEST_F(MirrorTest, EncryptedArchiveNeedsTheArchivePassword) {
  QuaZip zip(Server().MirrorFolder() + "/Make/TOYOTA/TOYOTA_V9.30_20240220_EN.zip");
  ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
  // Selects version.txt again on each call; a failed open or a CRC error on close yields an empty
  // array.
  auto read = [&zip](const char* password) {
    EXPECT_TRUE(zip.setCurrentFile("TOYOTA/version.txt"));
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly, password)) return QByteArray();
    const QByteArray data = entry.readAll();
    entry.close();
    return entry.getZipError() == UNZ_OK ? data : QByteArray();
  };
  EXPECT_EQ(read("quillbrookx_Arc$%^"), "V9.30\r\n");
  // A wrong password or none must not produce the text, whether the open fails or the CRC check
  // does.
  EXPECT_NE(read("wrong password"), "V9.30\r\n");
  EXPECT_NE(read(nullptr), "V9.30\r\n");
}

}  // namespace
}  // namespace devserver_test
