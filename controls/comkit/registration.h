// Self-registration of the control libraries under HKEY_CLASSES_ROOT.
#pragma once

#include <windows.h>

#include <string>

namespace comkit {

// Status bits of both controls: OLEMISC_ACTIVATEWHENVISIBLE,
// OLEMISC_SETCLIENTSITEFIRST, OLEMISC_INSIDEOUT, OLEMISC_CANTLINKINSIDE and
// OLEMISC_RECOMPOSEONRESIZE.
constexpr DWORD kControlMiscStatus = 0x20191;

struct ControlClass {
    const CLSID& clsid;
    const wchar_t* progId;
    UINT nameString;  // string resource: the type name
    UINT toolboxBitmap;
    const GUID& typeLib;  // version 1.0
};

struct PageClass {
    const CLSID& clsid;
    UINT nameString;
};

std::wstring guidText(REFGUID guid);

// The type library of resource TYPELIB 1 of this library, registered with
// the library's path and directory.
HRESULT registerTypeLib();
HRESULT unregisterTypeLib(REFGUID typeLib);  // version 1.0, LCID 0

HRESULT registerControl(const ControlClass& control);
HRESULT registerPage(const PageClass& page);
// Removes the class key and, when given, its ProgID key.
HRESULT unregisterClass(REFCLSID clsid, const wchar_t* progId);

// Registry keys under HKEY_CLASSES_ROOT: a key's default value and its
// named values ("" for the default).
HRESULT setKey(const std::wstring& key, const wchar_t* name, const std::wstring& value);
HRESULT removeKey(const std::wstring& key);  // the whole tree; absent is fine

}  // namespace comkit
