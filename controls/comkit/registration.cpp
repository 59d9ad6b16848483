#include "controls/comkit/registration.h"

#include <oleauto.h>

#include "controls/comkit/module.h"

namespace comkit {
namespace {

std::wstring loadString(UINT id) {
    const wchar_t* text = nullptr;
    // Length 0 asks for a pointer into the resource itself.
    int n = LoadStringW(moduleInstance(), id, reinterpret_cast<wchar_t*>(&text), 0);
    return n > 0 ? std::wstring(text, static_cast<std::size_t>(n)) : std::wstring();
}

std::wstring directoryOf(const std::wstring& path) {
    std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace

std::wstring guidText(REFGUID guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

HRESULT setKey(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY h = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    rc = RegSetValueExW(h, name && *name ? name : nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    return HRESULT_FROM_WIN32(rc);
}

HRESULT removeKey(const std::wstring& key) {
    LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}

HRESULT registerTypeLib() {
    std::wstring path = modulePath();
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
    if (FAILED(hr)) return hr;
    std::wstring dir = directoryOf(path);
    hr = RegisterTypeLib(lib, &path[0], dir.empty() ? nullptr : &dir[0]);
    lib->Release();
    return hr;
}

HRESULT unregisterTypeLib(REFGUID typeLib) {
    HRESULT hr = UnRegisterTypeLib(typeLib, 1, 0, 0, SYS_WIN32);
    if (SUCCEEDED(hr)) return hr;
    // Registered under the library's own LCID (0x0409), which not every
    // system finds from LCID 0.
    ITypeLib* lib = nullptr;
    if (FAILED(LoadTypeLibEx(modulePath().c_str(), REGKIND_NONE, &lib))) return hr;
    TLIBATTR* attr = nullptr;
    if (SUCCEEDED(lib->GetLibAttr(&attr))) {
        if (IsEqualGUID(attr->guid, typeLib))
            hr = UnRegisterTypeLib(typeLib, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
        lib->ReleaseTLibAttr(attr);
    }
    lib->Release();
    return hr;
}

HRESULT registerControl(const ControlClass& c) {
    const std::wstring key = L"CLSID\\" + guidText(c.clsid);
    const std::wstring path = modulePath();
    const std::wstring name = loadString(c.nameString);
    const struct {
        std::wstring key;
        const wchar_t* name;
        std::wstring value;
    } values[] = {
        {key, nullptr, name},
        {key + L"\\InprocServer32", nullptr, path},
        {key + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {key + L"\\ProgID", nullptr, c.progId},
        {key + L"\\Control", nullptr, L""},
        {key + L"\\ToolboxBitmap32", nullptr, path + L", " + std::to_wstring(c.toolboxBitmap)},
        {key + L"\\MiscStatus", nullptr, L"0"},
        {key + L"\\MiscStatus\\1", nullptr, std::to_wstring(kControlMiscStatus)},
        {key + L"\\TypeLib", nullptr, guidText(c.typeLib)},
        {key + L"\\Version", nullptr, L"1.0"},
        {c.progId, nullptr, name},
        {std::wstring(c.progId) + L"\\CLSID", nullptr, guidText(c.clsid)},
    };
    for (const auto& v : values) {
        HRESULT hr = setKey(v.key, v.name, v.value);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT registerPage(const PageClass& p) {
    const std::wstring key = L"CLSID\\" + guidText(p.clsid);
    HRESULT hr = setKey(key, nullptr, loadString(p.nameString));
    if (SUCCEEDED(hr)) hr = setKey(key + L"\\InprocServer32", nullptr, modulePath());
    if (SUCCEEDED(hr)) hr = setKey(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    return hr;
}

HRESULT unregisterClass(REFCLSID clsid, const wchar_t* progId) {
    HRESULT hr = removeKey(L"CLSID\\" + guidText(clsid));
    if (SUCCEEDED(hr) && progId) hr = removeKey(progId);
    return hr;
}

}  // namespace comkit
