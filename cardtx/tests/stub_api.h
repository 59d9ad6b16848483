// How the stand-in stubs export their entries: undecorated __stdcall on
// Windows (the .def names them), default visibility elsewhere.
#pragma once

#ifdef _WIN32
#define STUB_CALL __stdcall
#define STUB_API
#else
#define STUB_CALL
#define STUB_API __attribute__((visibility("default")))
#endif
