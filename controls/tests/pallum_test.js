// Pallum as a page uses it, against the simulated reader and its sample
// card (the daemon's pad gives the PIN 123456).
var NAME = "\u7A0B\u8FDC\u821F";                           // the holder
// The card refuses a wrong PIN: "wrong key, two attempts left".
var WRONG_PIN = "\u5BC6\u94A5\u8BA4\u8BC1\u9519\u8BEF,\u5269\u4F59" + "2\u6B21";
var CHINESE = "\u4E2D\u6587";                              // two Chinese characters

function control() { return new ActiveXObject("Pallum.PallumCtrl.1"); }

test("a new control holds empty texts", function () {
    var p = control();
    check("GetRdata", p.GetRdata(), "");
    check("GetErrMsg", p.GetErrMsg(), "");
    check("Data", p.Data, "");
    check("ErrMsg", p.ErrMsg, "");
});

test("properties are written and read back; Runs discards them", function () {
    var p = control();
    p.Data = "written";
    p.ErrMsg = CHINESE;
    check("GetRdata", p.GetRdata(), "written");
    check("GetErrMsg", p.GetErrMsg(), CHINESE);
    check("Runs 0", p.Runs("0", ""), 0);
    check("Data", p.Data, "<DATA>QX</DATA>");
    check("ErrMsg", p.ErrMsg, "");
});

test("a code that names no transaction comes back with the input untouched", function () {
    var p = control();
    var input = "<DF01>" + CHINESE + "</DF01>";
    check("Runs 9", p.Runs("9", input), -1000);
    check("input through code page 936 both ways", p.GetRdata(), input);
    check("no message", p.GetErrMsg(), "");
    check("number as the code", p.Runs(0, ""), 0);
    check("Data", p.GetRdata(), "<DATA>QX</DATA>");
});

test("inputs up to the longest result pass; a longer one is refused, never cut", function () {
    var p = control();
    check("1491 bytes", p.Runs("9", repeat("x", 1491)), -1000);
    check("1491 bytes back", p.GetRdata().length, 1491);
    check("1492 bytes", p.Runs("9", repeat("x", 1492)), 1);
    check("refused Data", p.GetRdata(), "<DATA>99</DATA>");
    check("says how long", p.GetErrMsg().indexOf("1491") >= 0, true);
    // Two bytes each in GBK.
    check("745 Chinese characters", p.Runs("9", repeat(CHINESE.charAt(0), 745)), -1000);
    check("745 back", p.GetRdata(), repeat(CHINESE.charAt(0), 745));
    check("746 Chinese characters", p.Runs("9", repeat(CHINESE.charAt(0), 746)), 1);
});

test("a counter session on the sample card", function () {
    var p = control();
    check("open", p.Runs("1001", ""), 0);
    check("open Data", p.GetRdata(), "<DATA>100</DATA>");
    check("power", p.Runs("1000", ""), 0);
    check("ATR", p.GetRdata(), "<DATA>3B69000080564D535343333031</DATA>");
    check("basic data", p.Runs("2005", ""), 0);
    check("the name in Chinese", p.GetRdata().indexOf("<C02>" + NAME + "</C02>") > 0, true);

    check("wrong PIN", p.Runs("4001", "<DATA>111111</DATA>"), 1);
    check("its message", p.GetErrMsg(), WRONG_PIN);
    check("its Data", p.GetRdata(), "<DATA>99</DATA>");
    check("success after failure", p.Runs("2003", ""), 0);
    check("clears the message", p.GetErrMsg(), "");

    // Longer than the 255 bytes each buffer once had.
    check("whole file", p.Runs("2007", "<DF04><EF08>"), 0);
    var whole = p.GetRdata();
    check("longer than 255", whole.length > 255, true);
    check("starts", whole.substring(0, 18), "<DATA><DF04><EF08>");
    check("ends", whole.substring(whole.length - 21), "</EF08></DF04></DATA>");
    if (whole.length <= 255) say("2007 gave " + show(whole) + " / " + show(p.GetErrMsg()));

    check("close", p.Runs("1002", ""), 0);
    check("closed", p.Runs("2003", ""), 1);
});

test("each control keeps its own texts", function () {
    var a = control(), b = control();
    a.Runs("0", "");
    b.Runs("9", CHINESE);
    check("a", a.GetRdata(), "<DATA>QX</DATA>");
    check("b", b.GetRdata(), CHINESE);
});

finish();
