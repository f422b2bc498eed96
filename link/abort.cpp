#include "link/abort.h"

#include "platform/machine.h"

int LinkAbort = 0;

bool PollAbortKey() {
  if (KeyWaiting()) {
    ReadKey();
    LinkAbort = 1;
    return true;
  }
  LinkAbort = 0;
  return false;
}

std::string AbortMessage(const std::string& keyMessage) {
  std::string failure = TakePortFailure();
  return failure.empty() ? keyMessage : failure;
}
