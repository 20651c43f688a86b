#pragma once
// Addresses as a request must carry them.
#include <QString>

namespace platform {

// Percent-encodes (as UTF-8) what an address cannot carry as it is, after its scheme and host:
// blanks, control and non-ASCII characters, the characters "<>^`{|} and '#' (a fragment is
// never sent, so in a download address it can only belong to a name), and a '%' that does not
// start an escape. Escapes already there are kept, so encoding twice changes nothing.
QString EncodeUrl(const QString& url);
// The same for a path joined to an address (a catalogue's file path), where '?' belongs to a
// name as well.
QString EncodeUrlPath(const QString& path);

}  // namespace platform
