#include "platform/shared_library.h"

void* OpenSharedLibrary(const char* file, const std::string& package, std::string* why) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* error = dlerror();
    *why = std::string("the library ") + file + " cannot be loaded (" + (error ? error : "not found") +
           "): install the package " + package;
  }
  return library;
}
