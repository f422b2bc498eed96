// The reference PC end that the screen benchmark measures ti85-link against:
// one screen dump from a TI-85 through TiLP's libticalcs2 and its parallel
// cable driver. It runs only on the test suite's fake parallel port
// (tests/fakedev, loaded with LD_PRELOAD and mapped onto a virtual link by
// TESSARO_FAKE_DEVICES), which refuses every real serial or parallel device.
// Prints "ok WIDTHxHEIGHT" and exits 0 when the screen came.
#include <dlfcn.h>
#include <ticables.h>
#include <ticalcs.h>
#include <tifiles.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main() {
  if (!dlsym(RTLD_DEFAULT, "tessaro_fakedev_loaded") || !std::getenv("TESSARO_FAKE_DEVICES")) {
    std::fprintf(stderr, "tilp-screen: runs only on the fake parallel port (LD_PRELOAD=fakedev.so)\n");
    return 2;
  }
  ticables_library_init();
  tifiles_library_init();
  ticalcs_library_init();
  CableHandle* cable = ticables_handle_new(CABLE_PAR, PORT_1);
  CalcHandle* calc = ticalcs_handle_new(CALC_TI85);
  if (!cable || !calc) {
    std::fprintf(stderr, "tilp-screen: no cable or calculator handle\n");
    return 1;
  }
  ticables_options_set_timeout(cable, 20);  // tenths of a second
  int error = ticalcs_cable_attach(calc, cable);
  CalcScreenCoord screen{};
  screen.format = SCREEN_FULL;
  std::uint8_t* bitmap = nullptr;
  if (!error) error = ticalcs_calc_recv_screen(calc, &screen, &bitmap);
  if (error) {
    char* message = nullptr;
    ticalcs_error_get(error, &message);
    std::fprintf(stderr, "tilp-screen: %s\n", message ? message : "failed");
  } else {
    std::printf("ok %ux%u\n", screen.width, screen.height);
    ticalcs_free_screen(bitmap);
  }
  ticalcs_cable_detach(calc);
  ticalcs_handle_del(calc);
  ticables_handle_del(cable);
  ticalcs_library_exit();
  tifiles_library_exit();
  ticables_library_exit();
  return error ? 1 : 0;
}
