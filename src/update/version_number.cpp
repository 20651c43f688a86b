#include "update/version_number.h"

#include <cmath>

double VersionNumber(const QString& text) {
  const QString upper = text.toUpper();
  qsizetype i = 0;
  while (i < upper.size() && upper[i] == u'V') ++i;

  // Longest prefix that reads as a plain decimal number: optional white space and sign,
  // digits with at most one point, an optional exponent. Hex, infinity and NaN are not
  // version numbers.
  while (i < upper.size() && upper[i].isSpace()) ++i;
  const qsizetype start = i;
  if (i < upper.size() && (upper[i] == u'+' || upper[i] == u'-')) ++i;
  qsizetype digits = 0;
  while (i < upper.size() && upper[i] >= u'0' && upper[i] <= u'9') ++i, ++digits;
  if (i < upper.size() && upper[i] == u'.') {
    ++i;
    while (i < upper.size() && upper[i] >= u'0' && upper[i] <= u'9') ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  qsizetype end = i;
  if (i < upper.size() && upper[i] == u'E') {
    qsizetype j = i + 1;
    if (j < upper.size() && (upper[j] == u'+' || upper[j] == u'-')) ++j;
    const qsizetype expStart = j;
    while (j < upper.size() && upper[j] >= u'0' && upper[j] <= u'9') ++j;
    if (j > expStart) end = j;
  }
  bool ok = false;
  const double value = upper.mid(start, end - start).toDouble(&ok);
  if (!ok || !std::isfinite(value)) return 0.0;
  return value;
}
