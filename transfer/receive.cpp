#include "transfer/receive.h"

void ReceiveVariables() {}
