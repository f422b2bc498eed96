// The save commands of the LCD menu: the held capture written as a BMP, PCX
// or PNG picture (capture/picture_files.h), safely.
#pragma once

// Each asks for a name in the "Save As" dialog (mask "*.bmp", "*.pcx",
// "*.png") and writes the picture, asking first when a file of that name
// exists. A failed save, or "no" to overwriting, shows the dialog again
// with the name typed; Cancel writes nothing. With no capture held the user
// is told and no name is asked for.
void SaveCaptureBmp();
void SaveCapturePcx();
void SaveCapturePng();
