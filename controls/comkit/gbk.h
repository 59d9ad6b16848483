// Script strings to and from the texts of Trelda and Kestrin. Those are GBK
// whatever the system's ANSI code page (on any other the ANSI page would
// turn the Chinese texts into question marks), so code page 936 is named.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <string>

namespace comkit {

// A null BSTR is an empty text; a character GBK lacks becomes '?'.
std::string toGbk(BSTR text);

// A new BSTR from a NUL-terminated GBK text (nullptr: out of memory).
BSTR fromGbk(const char* text);

// A new BSTR; nullptr when out of memory.
BSTR newBstr(const wchar_t* text);

}  // namespace comkit
