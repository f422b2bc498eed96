#include "transfer/send.h"

void SendVariables() {}
