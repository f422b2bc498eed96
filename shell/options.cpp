#include "shell/options.h"

void OptionsMenuHandler(int) {}
