// libFuzzer's entry for one target, chosen when it is built
// (-DTESSARO_FUZZ_ENTRY=FuzzVarFile, say).
#include "tests/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TESSARO_FUZZ_ENTRY(std::span<const std::uint8_t>(data, size));
  return 0;
}
