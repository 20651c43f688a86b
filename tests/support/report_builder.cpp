/*
 * Builds report byte strings by appending little-endian numbers and NUL-ended texts. Every call
 * returns the builder so calls chain. Finish() returns a copy with the fixed trailer, so the
 * builder stays usable. The free helpers build whole reports from a header, a row count and rows
 * of text pairs.
 */
#include "support/report_builder.h"

#include <QtEndian>

#include <cstring>

namespace test_support {

ReportBytes::ReportBytes(int type) {
  bytes_ = QByteArray("Kestrin--MX.010000");
  // Type 1 gives four bytes of 0x22.
  const char pattern = char(0x11 * (type + 1));
  bytes_.append(4, pattern);
}

ReportBytes& ReportBytes::Raw(const QByteArray& bytes) {
  bytes_.append(bytes);
  return *this;
}

ReportBytes& ReportBytes::U16(quint16 value) {
  char raw[2];
  // 0x1234 is appended as 34 12.
  qToLittleEndian(value, raw);
  bytes_.append(raw, 2);
  return *this;
}

ReportBytes& ReportBytes::U32(quint32 value) {
  char raw[4];
  qToLittleEndian(value, raw);
  bytes_.append(raw, 4);
  return *this;
}

ReportBytes& ReportBytes::F32(float value) {
  quint32 raw = 0;
  // Copies the float's bit pattern: 1.0f becomes 0x3F800000, written as 00 00 80 3F.
  std::memcpy(&raw, &value, sizeof raw);
  return U32(raw);
}

ReportBytes& ReportBytes::Text(const QByteArray& text) {
  bytes_.append(text);
  bytes_.append('\0');
  return *this;
}

ReportBytes& ReportBytes::Blob(const QByteArray& bytes) {
  // The length is cut to 16 bits, so a blob longer than 65535 bytes gets a wrong prefix.
  U16(quint16(bytes.size()));
  return Raw(bytes);
}

ReportBytes& ReportBytes::Header(const QByteArray& first, const QByteArray& name, float version,
                                 const QByteArray& third) {
  Text(first).Text(name).F32(version).U32(0xDEADBEEF).Text(third);
  return *this;
}

QByteArray ReportBytes::Finish() const {
  QByteArray out = bytes_;
  out.append("\xAA\x55\x33\x11", 4);
  return out;
}

QByteArray ReportOfSize(qint64 size, const QByteArray& name) {
  ReportBytes r(1);
  r.Header("Vehicle", name, 1.0f, "Info").U16(1).Text("Row");
  // What is left goes into the second text of the row: its bytes, its NUL and the trailer.
  const qint64 pad = size - r.Bytes().size() - 1 - 4;
  // When size is smaller than the fixed part, the text is empty and the report comes out longer
  // than asked.
  r.Text(QByteArray(pad > 0 ? int(pad) : 0, 'x'));
  return r.Finish();
}

QByteArray TwoColumnReport(const QByteArray& first, const QByteArray& name, float version,
                           const QByteArray& third,
                           std::initializer_list<std::pair<QByteArray, QByteArray>> rows) {
  ReportBytes r(1);
  r.Header(first, name, version, third).U16(quint16(rows.size()));
  for (const auto& [a, b] : rows) r.Text(a).Text(b);
  return r.Finish();
}

}  // namespace test_support
