// The demo session: the page is written as for the controls; only the two
// createObject lines differ. Steps after the first use the promise forms,
// so the page stays responsive while the holder types the PIN.
(function () {
  "use strict";

  var pallum = QxBridge.createObject("Pallum.PallumCtrl.1", location.origin);
  var card = QxBridge.createObject("KestrinOCX.SSCARD", location.origin);

  var steps = [
    ["open the reader", "1001", ""],
    ["power the holder's card", "1000", ""],
    ["card identification data", "2004", ""],
    ["holder's basic data", "2005", ""],
    ["PIN on the reader's pad, region code", "2008", "", true],
    ["resident ID card", "5001", ""]
  ];

  function row(step, member, result, data, message, failed) {
    var tr = document.createElement("tr");
    tr.dataset.step = step;
    if (failed) tr.className = "failed";
    [step, member, String(result), data, message].forEach(function (text, i) {
      var td = document.createElement("td");
      td.textContent = text;
      if (i === 3) td.className = "data";
      tr.appendChild(td);
    });
    document.getElementById("steps").appendChild(tr);
  }

  function runStep(step) {
    var prompt = document.getElementById("prompt");
    prompt.hidden = !step[3];
    return pallum.RunsAsync(step[1], step[2]).then(function (status) {
      prompt.hidden = true;
      row(step[0], "Runs " + step[1], status, pallum.GetRdata(), pallum.GetErrMsg(), status !== 0);
      if (status !== 0) throw new Error(step[0] + " failed");
    });
  }

  function showPhoto() {
    return QxBridge.readIDPhotoAsync(location.origin).then(function (a) {
      row("ID card photo", "ReadIDPhoto", a.result, a.photo ? a.photo.length + " base64 characters" : "",
          a.message, a.result !== 0 || !a.photo);
      if (a.result !== 0 || !a.photo) throw new Error("ID card photo failed");
      document.getElementById("photo").src = "data:image/jpeg;base64," + a.photo;
      document.getElementById("holder").textContent = a.name + ", " + a.sex + ", " + a.nation + ", " + a.number;
      document.getElementById("idcard").hidden = false;
    });
  }

  function nationalInterface() {
    return card.iReadCardBasAsync(1).then(function (result) {
      row("basic data through the national interface", "iReadCardBas", result, card.pOutInfo, "",
          result !== 0);
      if (result !== 0) throw new Error("iReadCardBas failed");
    });
  }

  function session() {
    document.getElementById("steps").textContent = "";
    var outcome = document.getElementById("outcome");
    outcome.textContent = "running";
    // The control's way: a synchronous call that returns the status.
    var status = pallum.Runs("0", "");
    row("identify the library", "Runs 0", status, pallum.GetRdata(), pallum.GetErrMsg(), status !== 0);
    var chain = Promise.resolve();
    steps.forEach(function (step) { chain = chain.then(function () { return runStep(step); }); });
    chain = chain.then(showPhoto).then(nationalInterface);
    return chain.then(function () {
      return runStep(["close the reader", "1002", ""]);
    }).then(function () {
      outcome.textContent = "done";
    }, function (e) {
      outcome.textContent = "failed: " + e.message;
      pallum.RunsAsync("1002", "");
    });
  }

  document.getElementById("start").addEventListener("click", session);
})();
