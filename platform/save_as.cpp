/*
 * Loops between asking for a name and writing the bytes, leaving only on an empty name or a
 * successful write.
 */
#include "platform/save_as.h"

#include "platform/file_io.h"

bool SaveThroughDialog(const SaveAsVerbs& verbs, const std::string& mask, std::span<const std::uint8_t> bytes) {
  std::string typed;
  for (;;) {
    std::string name = verbs.askName(mask, typed);
    if (name.empty()) return false;
    // Stored ahead of both retry paths, so a refused overwrite and a failed write both reopen the
    // dialog with it.
    typed = name;
    if (verbs.exists(name) && !verbs.askOverwrite()) continue;
    verbs.setBusy(true);
    std::string why;
    SaveStep failedAt = SaveStep::Open;
    const bool saved = SaveFileSafely(name, bytes, &why, SaveMode::Replace, &failedAt);
    verbs.setBusy(false);
    if (saved) return true;
    verbs.showError(SaveFailureText(name, failedAt, why));
  }
}
