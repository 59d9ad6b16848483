// The counter reader's controls for pages in today's browsers, through the
// loopback bridge (qx-bridge). The objects have the members of the
// controls, so a page written for them changes only how it makes them:
//
//   var card = new ActiveXObject("KestrinOCX.SSCARD");          // before
//   var card = QxBridge.createObject("KestrinOCX.SSCARD");      // now
//   <object id="pallum" classid="clsid:A026E1FC-...">           // before
//   var pallum = QxBridge.createObject("Pallum.PallumCtrl.1");  // now
//
// The members answer synchronously, as the controls do (a synchronous
// request to the bridge; the page waits as a control's caller waits, also
// for a PIN typed on the reader's pad). Each member also has a promise
// form with "Async" added to its name (RunsAsync, iReadCardAsync, ...),
// which leaves the page responsive meanwhile.
//
// A call the bridge refuses (an origin the operator has not allowed, a PIN
// that would pass through the page, a text too long) throws an Error whose
// message says why, as a script error where a control would raise one; a
// bridge that does not answer throws too.
(function (global) {
  "use strict";

  var DEFAULT_BRIDGE = "http://127.0.0.1:17480";

  // The SSCARD methods in the order of their DISPIDs, with their argument
  // kinds: i an integer, s a text.
  var SSCARD_METHODS = [
    ["iReadCardBas", "i"], ["iReadCardBas_HSM_Step1", "i"], ["iReadCardBas_HSM_Step2", "s"],
    ["iReadCard", "iiss"], ["iReadCard_HSM_Step1", "iss"], ["iReadCard_HSM_Step2", "s"],
    ["iWriteCard", "isss"], ["iWriteCard_HSM_Step1", "iss"], ["iWriteCard_HSM_Step2", "ss"],
    ["iVerifyPIN", "i"], ["iChangePIN", "i"],
    ["iReloadPIN", "is"], ["iReloadPIN_HSM_Step1", "is"], ["iReloadPIN_HSM_Step2", "s"],
    ["iReloadPIN_HSM_Step3", "s"],
    ["iUnblockPIN", "is"], ["iUnblockPIN_HSM_Step1", "is"], ["iUnblockPIN_HSM_Step2", "s"],
    ["iUnblockPIN_HSM_Step3", "s"],
    ["iDoDebit", "iss"], ["iDoDebit_HSM_Step1", "iss"], ["iDoDebit_HSM_Step2", "s"],
    ["iReadDebitRecord", "i"]
  ];

  var nextId = 1;

  function request(object, member, args) {
    return JSON.stringify({ id: nextId++, object: object, member: member, args: args });
  }

  function answerOf(status, text) {
    var answer = null;
    try { answer = JSON.parse(text); } catch (e) { answer = null; }
    if (status === 200 && answer) return answer;
    var why = answer && answer.error ? answer.error : "the bridge did not answer (status " + status + ")";
    throw new Error("qx-bridge: " + why);
  }

  function callSync(base, object, member, args) {
    var xhr = new XMLHttpRequest();
    xhr.open("POST", base + "/call", false);
    xhr.setRequestHeader("Content-Type", "application/json");
    try {
      xhr.send(request(object, member, args));
    } catch (e) {
      throw new Error("qx-bridge: the bridge did not answer at " + base);
    }
    return answerOf(xhr.status, xhr.responseText);
  }

  function callAsync(base, object, member, args) {
    return fetch(base + "/call", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: request(object, member, args)
    }).then(function (res) {
      return res.text().then(function (text) { return answerOf(res.status, text); });
    }, function () {
      throw new Error("qx-bridge: the bridge did not answer at " + base);
    });
  }

  // Texts as a script passes them to a control: null and undefined are empty.
  function text(v) { return v === null || v === undefined ? "" : String(v); }

  function integer(v, name) {
    var n = typeof v === "number" ? v : Number(v);
    if (!isFinite(n)) throw new TypeError(name + ": a number is needed");
    return n | 0;
  }

  // ---- Pallum: Runs, GetRdata, GetErrMsg, Data, ErrMsg, AboutBox --------
  function Pallum(base) {
    this.bridge = base || DEFAULT_BRIDGE;
    // The texts of the last Runs; a page may overwrite them, as with the control.
    this.Data = "";
    this.ErrMsg = "";
  }

  function keepRuns(self, answer) {
    self.Data = answer.data;
    self.ErrMsg = answer.errMsg;
    return answer.result;
  }

  Pallum.prototype.Runs = function (Flag, Data) {
    this.Data = "";
    this.ErrMsg = "";
    return keepRuns(this, callSync(this.bridge, "Pallum", "Runs", [text(Flag), text(Data)]));
  };
  Pallum.prototype.RunsAsync = function (Flag, Data) {
    var self = this;
    self.Data = "";
    self.ErrMsg = "";
    return callAsync(self.bridge, "Pallum", "Runs", [text(Flag), text(Data)]).then(function (a) {
      return keepRuns(self, a);
    });
  };
  Pallum.prototype.GetRdata = function () { return this.Data; };
  Pallum.prototype.GetErrMsg = function () { return this.ErrMsg; };
  Pallum.prototype.AboutBox = function () { global.alert("Pallum Control, Version 1.0"); };

  // ---- SSCARD: the 23 methods and pOutInfo ----------------------------
  function SSCARD(base) {
    var out = "";
    this.bridge = base || DEFAULT_BRIDGE;
    // Read-only, as the control's property.
    Object.defineProperty(this, "pOutInfo", { get: function () { return out; }, enumerable: true });
    Object.defineProperty(this, "keepOut", { value: function (t) { out = t; } });
  }

  // The control's result: the method's result, or undefined when the bridge
  // has no national interface library (the control's S_FALSE), in which case
  // pOutInfo keeps its text.
  function keepCall(self, answer) {
    if (answer.hr !== 0) return undefined;
    self.keepOut(answer.pOutInfo);
    return answer.result;
  }

  SSCARD_METHODS.forEach(function (row) {
    var name = row[0], kinds = row[1];
    function argsOf(given) {
      var args = [];
      for (var i = 0; i < kinds.length; ++i)
        args.push(kinds[i] === "i" ? integer(given[i], name) : text(given[i]));
      return args;
    }
    SSCARD.prototype[name] = function () {
      return keepCall(this, callSync(this.bridge, "SSCARD", name, argsOf(arguments)));
    };
    SSCARD.prototype[name + "Async"] = function () {
      var self = this;
      var args;
      try { args = argsOf(arguments); } catch (e) { return Promise.reject(e); }
      return callAsync(self.bridge, "SSCARD", name, args).then(function (a) { return keepCall(self, a); });
    };
  });

  // ---- The ID card's photo (the bridge's own; no control has it) --------
  function readIDPhotoAsync(base) {
    return callAsync(base || DEFAULT_BRIDGE, "IDCard", "ReadIDPhoto", []);
  }

  var PROG_IDS = {
    "pallum.pallumctrl.1": Pallum,
    "pallum.pallumctrl": Pallum,
    "kestrinocx.sscard.1": SSCARD,
    "kestrinocx.sscard": SSCARD
  };

  global.QxBridge = {
    DEFAULT_BRIDGE: DEFAULT_BRIDGE,
    // progId as a page gave it to ActiveXObject; bridge: the bridge's address
    // when it is not the default.
    createObject: function (progId, bridge) {
      var make = PROG_IDS[String(progId).toLowerCase()];
      if (!make) throw new Error("qx-bridge: no object " + progId);
      return new make(bridge);
    },
    Pallum: Pallum,
    SSCARD: SSCARD,
    readIDPhotoAsync: readIDPhotoAsync,
    methods: SSCARD_METHODS.map(function (row) { return row[0]; })
  };
})(typeof window !== "undefined" ? window : this);
