// A container's view of the two control libraries, for what scripts never
// ask for: the registry entries, the type libraries' identifiers,
// IObjectSafety, aggregation, unloading, drawing, persistence and
// unregistration. Runs in bin/controls, where the libraries lie, after
// regsvr32 registered them.
#include <gtest/gtest.h>

#include <windows.h>

#include <objsafe.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/kestrinocx/kestrinocx_i.h"

namespace {

const CLSID kPallum = {0xA026E1FC, 0x2BB4, 0x48D5, {0xBA, 0x86, 0x2B, 0xFB, 0xBE, 0x09, 0x1A, 0x6D}};
const CLSID kPallumPage = {0x7A64A8F2, 0x1408, 0x4DD1, {0xB1, 0x9A, 0x34, 0xE9, 0x55, 0x56, 0x45, 0xC5}};
const CLSID kSscard = {0xD9532F10, 0x603B, 0x4BF7, {0x87, 0xAE, 0xF4, 0x13, 0x0E, 0xF4, 0x35, 0x53}};
const CLSID kKestrinCtrl = {0xB8E461CD, 0xD52E, 0x4F45, {0x8F, 0x69, 0x30, 0xBB, 0x7E, 0xAC, 0xD9, 0x86}};
const CLSID kKestrinPage = {0x5EA4D535, 0xC8A0, 0x41D1, {0xB1, 0x71, 0x5B, 0xB4, 0x3E, 0x70, 0x2E, 0x5A}};
const IID kISscard = {0x3AAC4742, 0xE443, 0x45EC, {0xAA, 0x81, 0xEB, 0x70, 0xA2, 0xDA, 0x9B, 0x8E}};

const wchar_t kPallumKey[] = L"CLSID\\{A026E1FC-2BB4-48D5-BA86-2BFBBE091A6D}";
const wchar_t kSscardKey[] = L"CLSID\\{D9532F10-603B-4BF7-87AE-F4130EF43553}";
const wchar_t kKestrinCtrlKey[] = L"CLSID\\{B8E461CD-D52E-4F45-8F69-30BB7EACD986}";

// A value under HKEY_CLASSES_ROOT; nullptr for the default. "<absent>"
// when the key or value is missing.
std::wstring value(const std::wstring& key, const wchar_t* name = nullptr) {
    wchar_t data[1024] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return L"<absent>";
    LONG rc = RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) return L"<absent>";
    return data;
}

bool exists(const std::wstring& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// One of the libraries, loaded by the test itself.
struct Library {
    explicit Library(const char* name) : module(LoadLibraryA(name)) {}
    ~Library() {
        if (module) FreeLibrary(module);
    }
    template <class F>
    F entry(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    }
    HRESULT call(const char* name) const {
        auto f = entry<HRESULT(__stdcall*)()>(name);
        return f ? f() : E_NOTIMPL;
    }
    HMODULE module;
};

class Controls : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    void TearDown() override { CoUninitialize(); }
};

// --- Registration -----------------------------------------------------------------

TEST_F(Controls, RegistryEntriesOfBothLibraries) {
    struct Row {
        std::wstring key;
        const wchar_t* name;
        const wchar_t* expected;
    };
    const std::wstring pallum = kPallumKey, sscard = kSscardKey, kestrin = kKestrinCtrlKey;
    const Row rows[] = {
        {pallum, nullptr, L"Pallum Control"},
        {pallum + L"\\ProgID", nullptr, L"Pallum.PallumCtrl.1"},
        {pallum + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {pallum + L"\\MiscStatus\\1", nullptr, L"131473"},  // 0x20191
        {pallum + L"\\TypeLib", nullptr, L"{36A600A7-C5DA-41CF-815F-A13B0BFF163D}"},
        {pallum + L"\\Version", nullptr, L"1.0"},
        {L"Pallum.PallumCtrl.1\\CLSID", nullptr, L"{A026E1FC-2BB4-48D5-BA86-2BFBBE091A6D}"},
        {L"CLSID\\{7A64A8F2-1408-4DD1-B19A-34E9555645C5}", nullptr, L"Pallum Property Page"},
        {L"CLSID\\{7A64A8F2-1408-4DD1-B19A-34E9555645C5}\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {L"TypeLib\\{36A600A7-C5DA-41CF-815F-A13B0BFF163D}\\1.0", nullptr, L"Pallum ActiveX Control module"},
        {kestrin, nullptr, L"KestrinOCX Control"},
        {kestrin + L"\\MiscStatus\\1", nullptr, L"131473"},
        {L"KESTRINOCX.KestrinOCXCtrl.1\\CLSID", nullptr, L"{B8E461CD-D52E-4F45-8F69-30BB7EACD986}"},
        {L"CLSID\\{5EA4D535-C8A0-41D1-B171-5BB43E702E5A}", nullptr, L"KestrinOCX Property Page"},
        {L"KestrinOCX.SSCARD.1", nullptr, L"SSCARD Class"},
        {L"KestrinOCX.SSCARD.1\\CLSID", nullptr, L"{D9532F10-603B-4BF7-87AE-F4130EF43553}"},
        {L"KestrinOCX.SSCARD", nullptr, L"SSCARD Class"},
        {L"KestrinOCX.SSCARD\\CLSID", nullptr, L"{D9532F10-603B-4BF7-87AE-F4130EF43553}"},
        {L"KestrinOCX.SSCARD\\CurVer", nullptr, L"KestrinOCX.SSCARD.1"},
        {sscard, nullptr, L"SSCARD Class"},
        {sscard + L"\\ProgID", nullptr, L"KestrinOCX.SSCARD.1"},
        {sscard + L"\\VersionIndependentProgID", nullptr, L"KestrinOCX.SSCARD"},
        {sscard + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {sscard + L"\\TypeLib", nullptr, L"{66F926DA-B665-493D-829B-D1D9E9B405CD}"},
        {L"TypeLib\\{66F926DA-B665-493D-829B-D1D9E9B405CD}\\1.0", nullptr, L"KestrinOCX ActiveX Control module"},
    };
    for (const Row& r : rows) EXPECT_EQ(narrow(value(r.key, r.name)), narrow(r.expected)) << narrow(r.key);

    // The servers are the libraries in this directory, by full path.
    char here[MAX_PATH] = {};
    GetFullPathNameA("Pallum.dll", MAX_PATH, here, nullptr);
    EXPECT_EQ(narrow(value(pallum + L"\\InprocServer32")), std::string(here));
    EXPECT_EQ(narrow(value(pallum + L"\\ToolboxBitmap32")), std::string(here) + ", 1");
    GetFullPathNameA("KestrinOCX.dll", MAX_PATH, here, nullptr);
    EXPECT_EQ(narrow(value(sscard + L"\\InprocServer32")), std::string(here));

    EXPECT_TRUE(exists(sscard + L"\\Programmable"));
    for (const wchar_t* category : {L"{7DD95801-9882-11CF-9FA9-00AA006C42C4}", L"{7DD95802-9882-11CF-9FA9-00AA006C42C4}",
                                    L"{40FC6ED3-2438-11CF-A3DB-080036F12502}"})
        EXPECT_TRUE(exists(sscard + L"\\Implemented Categories\\" + category)) << narrow(category);
    // Pallum claims no category and no object safety.
    EXPECT_FALSE(exists(pallum + L"\\Implemented Categories"));
}

TEST_F(Controls, UnregistrationRemovesWhatRegistrationWrote) {
    for (const char* name : {"Pallum.dll", "KestrinOCX.dll"}) {
        SCOPED_TRACE(name);
        Library library(name);
        ASSERT_TRUE(library.module);
        ASSERT_EQ(library.call("DllUnregisterServer"), S_OK);
    }
    for (const wchar_t* key :
         {kPallumKey, L"Pallum.PallumCtrl.1", L"CLSID\\{7A64A8F2-1408-4DD1-B19A-34E9555645C5}",
          L"TypeLib\\{36A600A7-C5DA-41CF-815F-A13B0BFF163D}\\1.0", kSscardKey, L"KestrinOCX.SSCARD",
          L"KestrinOCX.SSCARD.1", kKestrinCtrlKey, L"KESTRINOCX.KestrinOCXCtrl.1",
          L"CLSID\\{5EA4D535-C8A0-41D1-B171-5BB43E702E5A}", L"TypeLib\\{66F926DA-B665-493D-829B-D1D9E9B405CD}\\1.0"})
        EXPECT_FALSE(exists(key)) << narrow(key);
    EXPECT_TRUE(exists(L"CLSID")) << "the CLSID key itself stays";
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kSscard, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);

    // Registered again, twice in a row, for the tests after this one.
    for (const char* name : {"Pallum.dll", "KestrinOCX.dll", "Pallum.dll", "KestrinOCX.dll"}) {
        Library library(name);
        EXPECT_EQ(library.call("DllRegisterServer"), S_OK) << name;
    }
    EXPECT_EQ(narrow(value(L"KestrinOCX.SSCARD\\CurVer")), "KestrinOCX.SSCARD.1");
    EXPECT_TRUE(exists(std::wstring(kSscardKey) + L"\\Programmable"));
}

// --- Type libraries ---------------------------------------------------------------

TEST_F(Controls, TypeLibrariesDeclareTheDispatchIdentifiers) {
    struct Member {
        const wchar_t* name;
        DISPID id;
    };
    const Member pallum[] = {{L"Data", 1},     {L"ErrMsg", 2},    {L"Runs", 4},
                             {L"GetRdata", 5}, {L"GetErrMsg", 6}, {L"AboutBox", DISPID_ABOUTBOX}};
    const wchar_t* sscard[] = {
        L"iReadCardBas",          L"iReadCardBas_HSM_Step1", L"iReadCardBas_HSM_Step2", L"iReadCard",
        L"iReadCard_HSM_Step1",   L"iReadCard_HSM_Step2",    L"iWriteCard",             L"iWriteCard_HSM_Step1",
        L"iWriteCard_HSM_Step2",  L"iVerifyPIN",             L"iChangePIN",             L"iReloadPIN",
        L"iReloadPIN_HSM_Step1",  L"iReloadPIN_HSM_Step2",   L"iReloadPIN_HSM_Step3",   L"iUnblockPIN",
        L"iUnblockPIN_HSM_Step1", L"iUnblockPIN_HSM_Step2",  L"iUnblockPIN_HSM_Step3",  L"iDoDebit",
        L"iDoDebit_HSM_Step1",    L"iDoDebit_HSM_Step2",     L"iReadDebitRecord"};

    IDispatch* p = nullptr;
    ASSERT_EQ(CoCreateInstance(kPallum, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&p)),
              S_OK);
    for (const Member& m : pallum) {
        DISPID id = 0;
        LPOLESTR name = const_cast<LPOLESTR>(m.name);
        EXPECT_EQ(p->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK) << narrow(m.name);
        EXPECT_EQ(id, m.id) << narrow(m.name);
    }
    p->Release();

    IDispatch* s = nullptr;
    ASSERT_EQ(CoCreateInstance(kSscard, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&s)),
              S_OK);
    for (DISPID i = 0; i < 23; ++i) {
        DISPID id = 0;
        LPOLESTR name = const_cast<LPOLESTR>(sscard[i]);
        EXPECT_EQ(s->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK) << narrow(sscard[i]);
        EXPECT_EQ(id, i + 1) << narrow(sscard[i]);
    }
    DISPID id = 0;
    LPOLESTR out = const_cast<LPOLESTR>(L"pOutInfo");
    EXPECT_EQ(s->GetIDsOfNames(IID_NULL, &out, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 25);
    s->Release();
}

// --- IObjectSafety ----------------------------------------------------------------

TEST_F(Controls, ObjectSafetyOfSscard) {
    IObjectSafety* safety = nullptr;
    ASSERT_EQ(CoCreateInstance(kSscard, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectSafety,
                               reinterpret_cast<void**>(&safety)),
              S_OK);
    DWORD supported = 99, enabled = 99;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &enabled), E_POINTER);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, nullptr), E_POINTER);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IPersist, &supported, &enabled), E_NOINTERFACE);
    EXPECT_EQ(supported, 0u);
    EXPECT_EQ(enabled, 0u);

    struct Step {
        const char* label;
        const IID* iid;
        DWORD mask, options;
        HRESULT result;
        DWORD enabledAfter;
    };
    const Step steps[] = {
        {"a mask with another bit", &IID_IDispatch, 4, 4, E_FAIL, 0},
        {"caller only", &IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_CALLER, 3, S_OK, 1},
        {"data added, through ISSCARD", &kISscard, INTERFACESAFE_FOR_UNTRUSTED_DATA, 3, S_OK, 3},
        {"the mask with a stray bit changes nothing", &IID_IUnknown, 7, 0, E_FAIL, 3},
        {"caller cleared, data kept", &IID_IObjectSafety, INTERFACESAFE_FOR_UNTRUSTED_CALLER, 2, S_OK, 2},
        {"an interface the object lacks", &IID_IPersist, 1, 1, E_NOINTERFACE, 2},
        {"an empty mask", &IID_IDispatch, 0, 3, S_OK, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        EXPECT_EQ(safety->SetInterfaceSafetyOptions(*s.iid, s.mask, s.options), s.result);
        EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
        EXPECT_EQ(supported, 3u);
        EXPECT_EQ(enabled, s.enabledAfter);
    }
    safety->Release();

    // Pallum implements no object safety.
    IUnknown* pallum = nullptr;
    ASSERT_EQ(CoCreateInstance(kPallum, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&pallum)),
              S_OK);
    IObjectSafety* none = nullptr;
    EXPECT_EQ(pallum->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    pallum->Release();
}

// --- Aggregation ------------------------------------------------------------------

// An aggregating object: counts its references and answers its own
// interface, IPersist, to show that the inner object delegates to it.
struct Outer : IPersist {
    LONG refs = 1;
    int persistAsked = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPersist)) {
            persistAsked += IsEqualIID(iid, IID_IPersist);
            *out = static_cast<IPersist*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        *clsid = CLSID_NULL;
        return S_OK;
    }
};

TEST_F(Controls, ObjectsCanBeAggregated) {
    struct Row {
        const char* label;
        const CLSID* clsid;
        const IID* own;  // an interface of the inner object
    };
    const Row rows[] = {{"SSCARD", &kSscard, &kISscard},
                        {"Pallum", &kPallum, &IID_IViewObject2},
                        {"KestrinOCX control", &kKestrinCtrl, &IID_IOleObject}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Outer outer;
        IUnknown* inner = nullptr;
        EXPECT_EQ(CoCreateInstance(*r.clsid, &outer, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&inner)),
                  CLASS_E_NOAGGREGATION);
        ASSERT_EQ(CoCreateInstance(*r.clsid, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&inner)),
                  S_OK);
        EXPECT_EQ(outer.refs, 1) << "the inner unknown holds no reference to its outer";

        IUnknown* own = nullptr;
        ASSERT_EQ(inner->QueryInterface(*r.own, reinterpret_cast<void**>(&own)), S_OK);
        EXPECT_EQ(outer.refs, 2) << "references to the inner object's interfaces count on the outer";
        // Asked through one of its interfaces, the inner object answers for the outer.
        IPersist* persist = nullptr;
        ASSERT_EQ(own->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
        EXPECT_EQ(persist, static_cast<IPersist*>(&outer));
        EXPECT_EQ(outer.persistAsked, 1);
        persist->Release();
        own->Release();
        EXPECT_EQ(outer.refs, 1);
        EXPECT_EQ(inner->Release(), 0u);
    }
}

// --- Unloading --------------------------------------------------------------------

TEST_F(Controls, LibrariesUnloadOnlyWhenNothingHoldsThem) {
    struct Row {
        const char* library;
        const CLSID* clsid;
    };
    const Row rows[] = {{"Pallum.dll", &kPallum},
                        {"Pallum.dll", &kPallumPage},
                        {"KestrinOCX.dll", &kSscard},
                        {"KestrinOCX.dll", &kKestrinCtrl},
                        {"KestrinOCX.dll", &kKestrinPage}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.library);
        Library library(r.library);
        ASSERT_TRUE(library.module);
        auto getClass = library.entry<HRESULT(__stdcall*)(REFCLSID, REFIID, void**)>("DllGetClassObject");
        ASSERT_TRUE(getClass);
        EXPECT_EQ(library.call("DllCanUnloadNow"), S_OK);

        IClassFactory* factory = nullptr;
        ASSERT_EQ(getClass(*r.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        EXPECT_EQ(library.call("DllCanUnloadNow"), S_FALSE) << "a class object is held";
        IUnknown* object = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
        EXPECT_EQ(factory->LockServer(TRUE), S_OK);
        factory->Release();
        EXPECT_EQ(library.call("DllCanUnloadNow"), S_FALSE) << "an object and a lock";
        object->Release();
        EXPECT_EQ(library.call("DllCanUnloadNow"), S_FALSE) << "a lock";
        // LockServer through a class object obtained again.
        ASSERT_EQ(getClass(*r.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        EXPECT_EQ(factory->LockServer(FALSE), S_OK);
        factory->Release();
        EXPECT_EQ(library.call("DllCanUnloadNow"), S_OK);

        const CLSID other = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
        EXPECT_EQ(getClass(other, IID_IClassFactory, reinterpret_cast<void**>(&factory)), CLASS_E_CLASSNOTAVAILABLE);
    }
}

// --- SSCARD without Kestrin --------------------------------------------------------

// A BSTR for the length of one call.
struct Text {
    explicit Text(const wchar_t* text) : value(SysAllocString(text)) {}
    ~Text() { SysFreeString(value); }
    BSTR value;
};

TEST_F(Controls, SscardWithoutKestrinAnswersSFalseAndTouchesNothing) {
    wchar_t here[MAX_PATH] = {};
    ASSERT_TRUE(GetCurrentDirectoryW(MAX_PATH, here));
    const std::wstring empty = std::wstring(here) + L"\\kestrin-absent";
    CreateDirectoryW(empty.c_str(), nullptr);
    ASSERT_TRUE(SetCurrentDirectoryW(empty.c_str()));
    DeleteFileW(L"Kestrin.dll");

    ISSCARD* card = nullptr;
    ASSERT_EQ(CoCreateInstance(kSscard, nullptr, CLSCTX_INPROC_SERVER, kISscard, reinterpret_cast<void**>(&card)), S_OK);
    Text info(L"x"), address(L"DDF1EF05|01|$");
    LONG result = 12345;
    EXPECT_EQ(card->iReadCardBas(1, &result), S_FALSE);
    EXPECT_EQ(card->iReadCard(1, 1, info.value, address.value, &result), S_FALSE);
    EXPECT_EQ(result, 12345) << "lResult is not written";

    // A Kestrin.dll that loads but lacks the functions: the same.
    ASSERT_TRUE(CopyFileW((std::wstring(here) + L"\\KestrinStubNoEntry.dll").c_str(), L"Kestrin.dll", FALSE));
    EXPECT_EQ(card->iReadCard(1, 1, info.value, address.value, &result), S_FALSE);
    EXPECT_EQ(card->iDoDebit_HSM_Step2(info.value, &result), S_FALSE);
    EXPECT_EQ(result, 12345);
    BSTR out = nullptr;
    ASSERT_EQ(card->get_pOutInfo(&out), S_OK);
    EXPECT_EQ(SysStringLen(out), 0u) << "pOutInfo keeps its (empty) text";
    SysFreeString(out);
    EXPECT_EQ(card->get_pOutInfo(nullptr), E_POINTER);
    EXPECT_EQ(card->iReadCardBas(1, nullptr), E_POINTER);
    card->Release();
    SetCurrentDirectoryW(here);
}

// --- Drawing and persistence -----------------------------------------------------

TEST_F(Controls, ControlsDrawAWhiteRectangleAndAnEllipse) {
    for (const CLSID* clsid : {&kPallum, &kKestrinCtrl}) {
        IViewObject* view = nullptr;
        ASSERT_EQ(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IViewObject,
                                   reinterpret_cast<void**>(&view)),
                  S_OK);
        HDC dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = 40;
        info.bmiHeader.biHeight = -20;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_TRUE(bitmap);
        HGDIOBJ old = SelectObject(dc, bitmap);
        // Grey before, so that the white fill shows.
        RECT all = {0, 0, 40, 20};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        SelectObject(dc, GetStockObject(BLACK_PEN));
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        RECTL bounds = {0, 0, 40, 20};
        EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0), S_OK);
        GdiFlush();
        auto pixel = [&](int x, int y) { return static_cast<const DWORD*>(bits)[y * 40 + x] & 0xFFFFFF; };
        EXPECT_EQ(pixel(0, 0), 0xFFFFFFu) << "corner: the white fill";
        EXPECT_EQ(pixel(39, 19), 0xFFFFFFu);
        EXPECT_EQ(pixel(0, 10), 0u) << "the ellipse's left edge, in the current pen";
        EXPECT_EQ(pixel(20, 10), 0xFFFFFFu) << "inside, the current (hollow) brush leaves the white";
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        view->Release();
    }
}

TEST_F(Controls, ControlsPersistTheirVersion) {
    IPersistStreamInit* persist = nullptr;
    ASSERT_EQ(CoCreateInstance(kPallum, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistStreamInit,
                               reinterpret_cast<void**>(&persist)),
              S_OK);
    EXPECT_EQ(persist->InitNew(), S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ASSERT_EQ(persist->Save(stream, TRUE), S_OK);
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    DWORD version = 0;
    ASSERT_EQ(stream->Read(&version, sizeof version, nullptr), S_OK);
    EXPECT_EQ(version, 0x00010000u) << "major 1, minor 0";
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(persist->Load(stream), S_OK);
    // Another major version is not read.
    version = 0x00020000;
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    stream->Write(&version, sizeof version, nullptr);
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(persist->Load(stream), E_FAIL);
    stream->Release();

    IOleObject* ole = nullptr;
    ASSERT_EQ(persist->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
    DWORD status = 0;
    EXPECT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    EXPECT_EQ(status, 0x20191u);
    ole->Release();
    persist->Release();
}

// --- Texts ------------------------------------------------------------------------

// Runs with the zh_CN locale (code page 936) and again with a Western one:
// Trelda's GBK texts come back as the same Chinese either way.
TEST_F(Controls, GbkTextsWhateverTheCodePage) {
    if (const char* expected = std::getenv("QX_EXPECT_CODE_PAGE")) {
        EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
    }
    IDispatch* p = nullptr;
    ASSERT_EQ(CoCreateInstance(kPallum, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&p)),
              S_OK);
    auto call = [&](const wchar_t* member, std::vector<VARIANT> args, VARIANT& result) {
        DISPID id = 0;
        LPOLESTR name = const_cast<LPOLESTR>(member);
        EXPECT_EQ(p->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
        DISPPARAMS params = {args.data(), nullptr, static_cast<UINT>(args.size()), 0};
        VariantInit(&result);
        return p->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    };
    // "中文<DF01>" to a code that is no transaction: Run leaves it as it was.
    const wchar_t input[] = L"\u4E2D\u6587<DF01>";
    VARIANT args[2];
    V_VT(&args[1]) = VT_BSTR;
    V_BSTR(&args[1]) = SysAllocString(L"9");  // arguments go last first
    V_VT(&args[0]) = VT_BSTR;
    V_BSTR(&args[0]) = SysAllocString(input);
    VARIANT result;
    ASSERT_EQ(call(L"Runs", {args[0], args[1]}, result), S_OK);
    EXPECT_EQ(V_I4(&result), -1000);
    ASSERT_EQ(call(L"GetRdata", {}, result), S_OK);
    ASSERT_EQ(V_VT(&result), VT_BSTR);
    EXPECT_EQ(std::wstring(V_BSTR(&result)), input);
    VariantClear(&result);
    VariantClear(&args[0]);
    VariantClear(&args[1]);
    p->Release();
}

}  // namespace
