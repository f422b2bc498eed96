// A shared library opened when it is first needed rather than at the
// program's start, for what only some runs use (the SilverLink's USB
// library, the terminal's picture library): a run that never needs it never
// loads it. The package still depends on the library; a build run where it
// is missing says so at the first use.
#pragma once

#include <dlfcn.h>

#include <string>

// Opens the library by its file name ("libusb-1.0.so.0"); null, with what
// to tell the user in *why, when it cannot be loaded. Each call opens it
// again: the caller keeps the handle.
void* OpenSharedLibrary(const char* file, const std::string& package, std::string* why);

// Looks up one function of an opened library into a pointer of its own
// type (declared by the library's header); false when it is not there.
template <typename Function>
bool FindFunction(void* library, const char* name, Function*& function) {
  function = reinterpret_cast<Function*>(dlsym(library, name));
  return function != nullptr;
}
