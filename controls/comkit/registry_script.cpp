#include "controls/comkit/registry_script.h"

#include <cstring>
#include <string>
#include <vector>

#include "controls/comkit/module.h"
#include "controls/comkit/registration.h"

namespace comkit {
namespace {

class Script {
public:
    Script(std::wstring text, bool install) : text_(std::move(text)), install_(install) {}

    HRESULT run() {
        std::wstring root;
        if (!word(root) || (root != L"HKCR" && root != L"HKEY_CLASSES_ROOT")) return E_FAIL;
        skipBlanks();
        if (!brace(L'{')) return E_FAIL;
        ++at_;
        HRESULT hr = keys(L"");
        if (FAILED(hr)) return hr;
        skipBlanks();
        return at_ == text_.size() ? S_OK : E_FAIL;
    }

private:
    // Keys and values up to the closing brace of their parent.
    HRESULT keys(const std::wstring& parent) {
        for (;;) {
            skipBlanks();
            if (at_ >= text_.size()) return E_FAIL;
            if (brace(L'}')) {
                ++at_;
                return S_OK;
            }
            std::wstring name;
            if (!word(name)) return E_FAIL;
            bool noRemove = false, forceRemove = false;
            if (name == L"NoRemove" || name == L"ForceRemove") {
                noRemove = name == L"NoRemove";
                forceRemove = !noRemove;
                if (!word(name)) return E_FAIL;
            }
            const bool isValue = name == L"val";
            if (isValue && !word(name)) return E_FAIL;
            std::wstring value;
            bool hasValue = false;
            skipBlanks();
            if (at_ < text_.size() && text_[at_] == L'=') {
                ++at_;
                std::wstring type;
                if (!word(type) || type != L"s" || !quoted(value)) return E_FAIL;
                hasValue = true;
            }
            const std::wstring key = parent.empty() ? name : parent + L"\\" + name;
            if (isValue) {
                if (!hasValue) return E_FAIL;
                if (install_) {
                    HRESULT hr = setKey(parent, name.c_str(), value);
                    if (FAILED(hr)) return hr;
                }
                continue;
            }
            if (install_) {
                if (forceRemove) removeKey(key);
                HRESULT hr = hasValue ? setKey(key, nullptr, value) : createKey(key);
                if (FAILED(hr)) return hr;
            }
            skipBlanks();
            if (brace(L'{')) {
                ++at_;
                HRESULT hr = keys(key);
                if (FAILED(hr)) return hr;
            }
            if (!install_ && !noRemove) removeKey(key);
        }
    }

    static HRESULT createKey(const std::wstring& key) {
        HKEY h = nullptr;
        LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
        if (rc == ERROR_SUCCESS) RegCloseKey(h);
        return HRESULT_FROM_WIN32(rc);
    }

    void skipBlanks() {
        while (at_ < text_.size() && iswspace(text_[at_])) ++at_;
    }

    // A brace stands alone; "{D9532F10-...}" is a key name.
    bool brace(wchar_t c) const {
        return at_ < text_.size() && text_[at_] == c && (at_ + 1 == text_.size() || iswspace(text_[at_ + 1]));
    }

    bool expect(wchar_t c) {
        skipBlanks();
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }

    // A key name, keyword or type: anything up to a blank, '=' or quote.
    bool word(std::wstring& out) {
        skipBlanks();
        std::size_t start = at_;
        if (brace(L'{') || brace(L'}')) return false;
        while (at_ < text_.size() && !iswspace(text_[at_]) && text_[at_] != L'=' && text_[at_] != L'\'') ++at_;
        out = text_.substr(start, at_ - start);
        return !out.empty();
    }

    // 'text', a doubled quote standing for one.
    bool quoted(std::wstring& out) {
        if (!expect(L'\'')) return false;
        out.clear();
        while (at_ < text_.size()) {
            wchar_t c = text_[at_++];
            if (c != L'\'') {
                out += c;
            } else if (at_ < text_.size() && text_[at_] == L'\'') {
                out += c;
                ++at_;
            } else {
                return true;
            }
        }
        return false;
    }

    std::wstring text_;
    bool install_;
    std::size_t at_ = 0;
};

}  // namespace

HRESULT runRegistryScript(UINT id, bool install) {
    HRSRC found = FindResourceW(moduleInstance(), MAKEINTRESOURCEW(id), L"REGISTRY");
    HGLOBAL loaded = found ? LoadResource(moduleInstance(), found) : nullptr;
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!bytes) return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
    // The script is ASCII; the resource may be padded with NULs.
    const std::size_t size = strnlen(bytes, SizeofResource(moduleInstance(), found));
    std::wstring text(bytes, bytes + size);
    const std::wstring token = L"%MODULE%", path = modulePath();
    for (std::size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, at + path.size()))
        text.replace(at, token.size(), path);
    return Script(std::move(text), install).run();
}

}  // namespace comkit
