// The LCD viewer: shows the held capture full screen, in the 320x200
// graphics mode, until a key is pressed.
#pragma once

// The "~View LCD Capture" command. Without a held capture it tells the user.
void ViewCapture();
