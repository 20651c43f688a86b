#pragma once
// How the dialogs answer a service call: no answer (-1) shows the connection text (or the
// caller's own text for it), a refusal (0) shows the service's own text.
#include "service/my_soap.h"
#include "text/text_keys.h"

// True only when the service accepted the call (1); every other answer has been shown.
bool ServiceAccepted(const CMySoap& soap, const char* noAnswerKey = text_keys::kServiceUnreachable);
