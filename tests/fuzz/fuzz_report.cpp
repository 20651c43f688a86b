// Saved diagnostic reports: the strict reader, the list's check, the printed text, and the
// file path of both.
#include "card/diag_report.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ProgramFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = fuzz::Bytes(data, size);
  const auto parsed = report::ParseReport(bytes);
  const auto summary = report::CheckReport(bytes);
  if (parsed.has_value() != summary.has_value()) fuzz::Fail("reader and check disagree");
  if (parsed) {
    if (parsed->name != summary->name) fuzz::Fail("names differ");
    (void)report::RenderReportText(*parsed);
    (void)report::RenderHeaderBlock(*parsed);
    const int frames = static_cast<int>(parsed->frames.size());
    for (int frame : {-1, 0, frames - 1, frames}) (void)report::FrameRows(*parsed, frame);
    (void)report::VersionText(parsed->version);
  }
  // The file readers are the byte readers behind a size check; reading through a file costs
  // far more than parsing, so only one input in sixteen takes that way.
  if ((size & 15) == 0 && fuzz::WriteFile(QStringLiteral("report.cbf"), bytes)) {
    const QString path = fuzz::ProgramFolder() + QStringLiteral("/report.cbf");
    if (report::ReadReportFile(path).has_value() != parsed.has_value()) {
      fuzz::Fail("file reader and byte reader disagree");
    }
    (void)report::ReadReportSummary(path);
  }
  (void)report::SizeText(static_cast<qint64>(size) * 997);
  return 0;
}
