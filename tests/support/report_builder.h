#pragma once
// Diagnostic report files as the scan tool writes them, put together byte by byte:
//
//   ReportBytes r(1);                       // type 1
//   r.Header("BMW E90", "Fault codes", 2.5f, "VIN WBA00000000000000");
//   r.U16(1).Text("P0101").Text("Mass air flow");
//   QByteArray file = r.Finish();           // trailer AA 55 33 11 appended
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <utility>

namespace test_support {

class ReportBytes {
 public:
  // type 0..3 writes the four equal type bytes 11, 22, 33 or 44.
  explicit ReportBytes(int type);

  ReportBytes& Raw(const QByteArray& bytes);
  ReportBytes& U16(quint16 value);
  ReportBytes& U32(quint32 value);
  ReportBytes& F32(float value);
  ReportBytes& Text(const QByteArray& text);  // the bytes and a NUL
  ReportBytes& Blob(const QByteArray& bytes); // a 16-bit length and the bytes
  // The three header texts with the version and the four unused bytes.
  ReportBytes& Header(const QByteArray& first, const QByteArray& name, float version,
                      const QByteArray& third);

  // The bytes so far, then the trailer.
  QByteArray Finish() const;
  QByteArray Bytes() const { return bytes_; }

 private:
  QByteArray bytes_;
};

// A type-1 report of exactly `size` bytes (at least 64), its one row padded to fit.
QByteArray ReportOfSize(qint64 size, const QByteArray& name);

// A type-1 report with the given rows (pairs of texts).
QByteArray TwoColumnReport(const QByteArray& first, const QByteArray& name, float version,
                           const QByteArray& third,
                           std::initializer_list<std::pair<QByteArray, QByteArray>> rows);

}  // namespace test_support
