/*
 * Turns a service call's msgCode into at most one message and a yes or no.
 */
#include "ui/service_answer.h"

#include "text/text_library.h"
#include "ui/message_box_qt.h"

bool ServiceAccepted(const CMySoap& soap, const char* noAnswerKey) {
  if (soap.msgCode == -1) {
    ShowMessage(Tx(noAnswerKey));
  } else if (soap.msgCode == 0) {
    ShowMessage(soap.GetMessage());
  }
  return soap.msgCode == 1;
}
