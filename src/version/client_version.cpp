/*
 * Returns the version text the build defines as TORVANE_VERSION_TEXT.
 */
#include "version/client_version.h"

const char* ClientVersionText() { return TORVANE_VERSION_TEXT; }
