// The text library: an arbitrary file opened as the current language's library and looked up
// with keys of every length, including keys the input itself names.
#include "config/config.h"
#include "fuzz_support.h"
#include "text/binary.h"
#include "text/text_library.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ProgramFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::WriteFile(QStringLiteral("language/fz_text.cbf"), fuzz::Bytes(data, size))) return 0;
  CDataSheet sheet;
  if (!sheet.OpenSheet("fz_text.cbf")) return 0;
  if (sheet.State() != 0) fuzz::Fail("opened sheet not in state 0");

  const CBinary fixed[] = {TextKey("FFFF01000002"), TextKey("FFEE09000007"), TextKey("00"),
                           TextKey("")};
  for (const CBinary& key : fixed) (void)GroupToText(sheet.FindRecord(key));
  // Keys cut from the input, so lookups reach records that exist.
  for (size_t offset = 0; offset + 6 <= size && offset < 4096; offset += 7) {
    (void)GroupToText(sheet.FindRecord(CBinary(data + offset, 6)));
  }
  // Repeated key: the cached-lookup path.
  (void)GroupToText(sheet.FindRecord(fixed[0]));
  return 0;
}
