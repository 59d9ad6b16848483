// SSCARD as a page uses it, with our Kestrin stand-in. The current
// directory holds no Kestrin.dll until the script copies it in.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var ID = "410100D15600000510000246BD9AF845";
var CARD = ID + "|XY4101002|";
var PAY = "0.10|0.20|20151118185001|";
var BASIC = "410100|410101199001011234|XY4101002|" + ID + "|\u5F20\u4E09|3B6C0000D15600000510000246BD9AF8|" +
    "3.00|20151118|20251118|410100000001|KT000001|";               // the holder
var WRONG_AUTH = "\u9274\u6743\u6570\u636E\u9519\u8BEF";           // wrong authentication data
var BAD_TYPE = "\u5361\u7C7B\u578B\u9519\u8BEF";                   // wrong card type
var E_INVALIDARG = 0x80070057;

if (fso.FileExists("Kestrin.dll")) fso.DeleteFile("Kestrin.dll");

function card() { return new ActiveXObject("KestrinOCX.SSCARD"); }

// What the stand-in's encryption-machine simulation answers: the source,
// then eight hex digits of FNV-1a over "<id>|" and the source.
function simulate(source) {
    var text = ID + "|" + source, h = 2166136261;
    for (var i = 0; i < text.length; i++) {
        h = (h ^ text.charCodeAt(i)) >>> 0;
        h = (((h << 24) >>> 0) + h * 403) % 4294967296;  // h * 16777619 modulo 2^32
    }
    return source + ("0000000" + h.toString(16).toUpperCase()).slice(-8);
}

test("without Kestrin nothing is called and nothing changes", function () {
    var c = card();
    check("new pOutInfo", c.pOutInfo, "");
    c.iReadCardBas(1);
    check("pOutInfo kept", c.pOutInfo, "");
    c.iReadCard(1, 1, CARD, "DDF1EF05|01|$");
    check("still kept", c.pOutInfo, "");
});

test("placed in the current directory, Kestrin is loaded by the next call", function () {
    fso.CopyFile(fso.GetParentFolderName(fso.GetAbsolutePathName(".")) + "\\Kestrin.dll", ".\\Kestrin.dll");
    var c = card();
    check("result", c.iReadCardBas(1), 0);
    check("basic record, GBK turned back into Chinese", c.pOutInfo, BASIC);
});

// Each method with arguments that only it answers this way: a method bound
// to another function, or its arguments in another order, shows.
test("each of the 23 methods reaches its own function", function () {
    var c = card();
    var rows = [
        ["iReadCardBas", function () { return c.iReadCardBas(1); }, 0, BASIC],
        ["iReadCardBas_HSM_Step1", function () { return c.iReadCardBas_HSM_Step1(2); }, 0, "RB|2|" + ID + "|"],
        ["iReadCardBas_HSM_Step2", function () { return c.iReadCardBas_HSM_Step2(simulate("B1")); }, 0, BASIC],
        ["iReadCard", function () { return c.iReadCard(1, 2, CARD, "DDF1EF05|01|07|$"); }, 0, ID + "|XY4101002|"],
        ["iReadCard_HSM_Step1", function () { return c.iReadCard_HSM_Step1(1, CARD, "DDF1EF05|07|$"); }, 0,
            "RC|1|" + ID + "|DDF1EF05|07|"],
        ["iReadCard_HSM_Step2", function () { return c.iReadCard_HSM_Step2(simulate("R1007")); }, 0, "XY4101002|"],
        ["iWriteCard", function () { return c.iWriteCard(1, CARD, "DDF1EF05|02|03|$", "2|3.00|"); }, 0, "2|"],
        ["iWriteCard_HSM_Step1", function () { return c.iWriteCard_HSM_Step1(3, CARD, "DDF1EF05|02|$"); }, 0,
            "WC|3|" + ID + "|DDF1EF05|02|"],
        ["iWriteCard_HSM_Step2", function () { return c.iWriteCard_HSM_Step2(simulate("W3002"), "2|"); }, 0, "1|"],
        ["iVerifyPIN", function () { return c.iVerifyPIN(1); }, 0, "PIN\u6821\u9A8C\u6210\u529F"],
        ["iChangePIN", function () { return c.iChangePIN(1); }, 0, "PIN\u4FEE\u6539\u6210\u529F"],
        ["iReloadPIN", function () { return c.iReloadPIN(1, CARD); }, 0, "PIN\u91CD\u7F6E\u6210\u529F"],
        ["iReloadPIN_HSM_Step1", function () { return c.iReloadPIN_HSM_Step1(1, CARD); }, 0, "RP|1|" + ID + "|"],
        ["iReloadPIN_HSM_Step2", function () { return c.iReloadPIN_HSM_Step2(simulate("P1")); }, 0, "RQ|1|" + ID + "|"],
        ["iReloadPIN_HSM_Step3", function () { return c.iReloadPIN_HSM_Step3(simulate("S1")); }, 0,
            "PIN\u91CD\u7F6E\u6210\u529F"],
        ["iUnblockPIN", function () { return c.iUnblockPIN(1, CARD); }, 0, "PIN\u89E3\u9501\u6210\u529F"],
        ["iUnblockPIN_HSM_Step1", function () { return c.iUnblockPIN_HSM_Step1(1, CARD); }, 0, "UP|1|" + ID + "|"],
        ["iUnblockPIN_HSM_Step2", function () { return c.iUnblockPIN_HSM_Step2(simulate("U1")); }, 0,
            "UQ|1|" + ID + "|"],
        ["iUnblockPIN_HSM_Step3", function () { return c.iUnblockPIN_HSM_Step3(simulate("V1")); }, 0,
            "PIN\u89E3\u9501\u6210\u529F"],
        ["iDoDebit", function () { return c.iDoDebit(1, CARD, PAY); }, 0, "XY4101002|0.10|999.90|20151118185001|"],
        ["iDoDebit_HSM_Step1", function () { return c.iDoDebit_HSM_Step1(1, CARD, PAY); }, 0,
            "DD|1|" + ID + "|10|20151118185001|"],
        ["iDoDebit_HSM_Step2", function () { return c.iDoDebit_HSM_Step2(simulate("D1000000001020151118185001")); }, 0,
            "XY4101002|0.10|999.90|20151118185001|"],
        ["iReadDebitRecord", function () { return c.iReadDebitRecord(1); }, 0, "20151118185001|0.10|999.90|"]
    ];
    for (var i = 0; i < rows.length; i++) {
        var r = rows[i];
        check(r[0] + " result", r[1](), r[2]);
        // Outputs that end in a TAC or go on with more records: their start.
        check(r[0] + " output", c.pOutInfo.substring(0, r[3].length), r[3]);
    }
});

test("a failed call still replaces pOutInfo; an empty text reaches Kestrin empty", function () {
    var c = card();
    c.iReadCardBas(1);
    check("bad card type", c.iReadCardBas(9), -11);
    check("its text", c.pOutInfo, BAD_TYPE);
    check("empty key", c.iReadCardBas_HSM_Step2(""), -20);
    check("its text", c.pOutInfo, WRONG_AUTH);
});

test("two objects share Kestrin and keep their own output", function () {
    var a = card(), b = card();
    a.iReadCardBas(1);
    b.iReadCardBas(0);
    check("a", a.pOutInfo, BASIC);
    check("b", b.pOutInfo, BAD_TYPE);
});

test("a text longer than its buffer is refused, never cut", function () {
    var c = card();
    c.iReadCardBas(9);
    // 1023 bytes reach Kestrin (which refuses the card information).
    check("1023 bytes", c.iReloadPIN(1, repeat("x", 1023)), -13);
    c.iReadCardBas(9);
    check("1024 bytes", thrown(function () { c.iReloadPIN(1, repeat("x", 1024)); }), E_INVALIDARG);
    check("pOutInfo kept", c.pOutInfo, BAD_TYPE);
    var description = "";
    try { c.iReloadPIN(1, repeat("x", 1024)); } catch (e) { description = e.description; }
    check("the exception names the argument and its limit",
          description.indexOf("pCardInfo") >= 0 && description.indexOf("1023") >= 0, true);
    check("512 Chinese characters", thrown(function () { c.iReloadPIN(1, repeat("\u4E2D", 512)); }), E_INVALIDARG);
    check("511 Chinese characters", c.iReloadPIN(1, repeat("\u4E2D", 511)), -13);
    // pWriteData has 4096 bytes.
    check("write data 4095", c.iWriteCard(1, CARD, "DDF1EF05|02|$", repeat("x", 4095)), -16);
    check("write data 4096",
          thrown(function () { c.iWriteCard(1, CARD, "DDF1EF05|02|$", repeat("x", 4096)); }), E_INVALIDARG);
    check("key 1024", thrown(function () { c.iReadCard_HSM_Step2(repeat("x", 1024)); }), E_INVALIDARG);
});

test("the placeholder control answers AboutBox only", function () {
    var ctrl = new ActiveXObject("KESTRINOCX.KestrinOCXCtrl.1");
    check("no other member", thrown(function () { return ctrl.iReadCardBas(1); }) !== 0, true);
});

finish();
