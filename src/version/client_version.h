#pragma once
// The client's own version text ("V8.72"), from the project's version. It lives in an object
// of its own so that a build can link the same program with a later version for testing the
// client's self-update.
const char* ClientVersionText();
