// The LCD viewer: shows the held capture full screen until a key is pressed.
#pragma once

// The "~View LCD Capture" command.
void ViewCapture();
