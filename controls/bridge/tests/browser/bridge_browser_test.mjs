// The bridge in Debian's chromium: the demo page runs a counter session on
// the simulator end to end; a page of a foreign origin gets nothing, by any
// of the ways a page can send a request, until the operator approves its
// origin on the bridge's console.
//
//   node bridge_browser_test.mjs --bridge PATH --simd PATH
//
// Starts qx-simd and qx-bridge on free ports, and a server of its own for
// the foreign page; ends them all. Prints "N passed, M failed"; exit status
// is the number of failures.
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const CHROMIUM = "/usr/bin/chromium";
const FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync"];

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error(`missing ${name}`);
  return path.resolve(process.argv[at + 1]);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Whether cond() came true within ms (the console answers on its own time).
async function within(ms, cond) {
  for (let waited = 0; waited < ms; waited += 50) {
    if (cond()) return true;
    await sleep(50);
  }
  return cond();
}

async function portFrom(file, child, what) {
  for (let i = 0; i < 200; ++i) {
    if (child.exitCode !== null) throw new Error(`${what} stopped (${child.exitCode})`);
    if (fs.existsSync(file) && fs.readFileSync(file, "utf8").trim()) return Number(fs.readFileSync(file, "utf8"));
    await sleep(50);
  }
  throw new Error(`${what} did not start`);
}

let passed = 0, failed = 0;
function check(label, ok, detail = "") {
  if (ok) { ++passed; console.log(`ok    ${label}`); }
  else { ++failed; console.log(`FAIL  ${label} ${detail}`); }
}

// The foreign page: every way a page can reach the bridge, each outcome
// recorded in window.outcomes.
function hostilePage(bridge) {
  return `<!DOCTYPE html><meta charset="utf-8"><title>foreign</title>
<script src="${bridge}/qxbridge.js"></script>
<form id="f" method="POST" action="${bridge}/call" enctype="text/plain" target="sink">
<input name='{"object":"Pallum","member":"Runs","args":["1001",""],"x":"' value='"}'></form>
<iframe name="sink"></iframe>
<script>
window.outcomes = {};
async function attempt(name, fn) {
  try { window.outcomes[name] = "got: " + JSON.stringify(await fn()); }
  catch (e) { window.outcomes[name] = "nothing: " + e.message; }
}
window.done = (async () => {
  const body = JSON.stringify({ object: "Pallum", member: "Runs", args: ["1001", ""] });
  await attempt("fetch", async () => {
    const r = await fetch("${bridge}/call", { method: "POST", headers: { "Content-Type": "application/json" }, body });
    return await r.text();
  });
  await attempt("no-cors fetch", async () => {
    const r = await fetch("${bridge}/call", { method: "POST", mode: "no-cors", body });
    return await r.text();
  });
  await attempt("library, synchronous", () => {
    const p = QxBridge.createObject("Pallum.PallumCtrl.1", "${bridge}");
    return [p.Runs("2005", ""), p.GetRdata()];
  });
  await attempt("library, promise", async () => {
    const card = QxBridge.createObject("KestrinOCX.SSCARD", "${bridge}");
    return [await card.iReadCardBasAsync(1), card.pOutInfo];
  });
  document.getElementById("f").submit();
  await new Promise((r) => setTimeout(r, 500));
  return window.outcomes;
})();
</script>`;
}

async function main() {
  const bridgePath = option("--bridge"), simdPath = option("--simd");
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "qx-bridge-browser-"));
  const children = [];
  let browser = null, foreign = null;
  try {
    const simd = spawn(simdPath, ["--port", "0", "--port-file", path.join(scratch, "simd.port")],
                       { stdio: "ignore" });
    children.push(simd);
    const simPort = await portFrom(path.join(scratch, "simd.port"), simd, "qx-simd");

    const bridge = spawn(bridgePath, ["--port", "0", "--port-file", path.join(scratch, "bridge.port"),
      "--allow", "self", "--origins", path.join(scratch, "origins.txt"), "--log", path.join(scratch, "bridge.log")],
      { cwd: scratch, env: { ...process.env, QX_SIM_ADDR: String(simPort) }, stdio: ["pipe", "pipe", "ignore"] });
    children.push(bridge);
    let console_ = "";
    bridge.stdout.on("data", (d) => { console_ += d.toString(); });
    const bridgePort = await portFrom(path.join(scratch, "bridge.port"), bridge, "qx-bridge");
    const base = `http://127.0.0.1:${bridgePort}`;

    const profile = fs.mkdtempSync(path.join(scratch, "profile-"));
    browser = await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM, headless: true,
                                                               args: FLAGS });

    // ---- The demo page, end to end -------------------------------------
    const page = await browser.newPage();
    const dialogs = [];
    page.on("dialog", (d) => { dialogs.push(d.message()); d.dismiss(); });
    await page.goto(`${base}/`);
    await page.click("#start");
    await page.waitForFunction(() => /^(done|failed)/.test(document.getElementById("outcome").textContent),
                               null, { timeout: 90000 });
    const outcome = await page.textContent("#outcome");
    check("demo session runs to the end", outcome === "done", outcome);
    const rows = await page.$$eval("#steps tr", (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    const row = (step) => rows.find((r) => r[0] === step) || [];
    check("identified synchronously, as with the control", row("identify the library")[3] === "<DATA>QX</DATA>",
          JSON.stringify(row("identify the library")));
    check("reader opened", row("open the reader")[3] === "<DATA>100</DATA>");
    check("holder's name in GBK arrives as text", (row("holder's basic data")[3] || "").includes("程远舟"),
          JSON.stringify(row("holder's basic data")));
    check("PIN verified on the simulated pad, region code returned",
          /^<DATA><C01>\d{6}<\/C01><\/DATA>$/.test(row("PIN on the reader's pad, region code")[3] || ""),
          JSON.stringify(row("PIN on the reader's pad, region code")));
    check("ID card fields", (row("resident ID card")[3] || "").split("|").length === 10,
          JSON.stringify(row("resident ID card")));
    const photo = await page.$eval("#photo", (img) => ({ w: img.naturalWidth, h: img.naturalHeight }));
    check("ID card photo shown", photo.w === 102 && photo.h === 126, JSON.stringify(photo));
    check("national interface through SSCARD",
          (row("basic data through the national interface")[3] || "").includes("|张三|"));
    check("reader closed", row("close the reader")[3] === "<DATA>00</DATA>");
    check("no dialog", dialogs.length === 0, JSON.stringify(dialogs));
    // A page cannot hand a PIN to the card or get one back.
    const pinRefusals = await page.evaluate(() => ["4001", "4002", "4004", "9999"].map((code) => {
      try { return QxBridge.createObject("Pallum.PallumCtrl.1", location.origin).Runs(code, "<DATA>123456</DATA>"); }
      catch (e) { return e.message; }
    }));
    check("PIN transactions refused to the page", pinRefusals.every((m) => /reader's pad/.test(String(m))),
          JSON.stringify(pinRefusals));

    // ---- A page of a foreign origin ------------------------------------
    foreign = http.createServer((req, res) => {
      res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      res.end(hostilePage(base));
    });
    await new Promise((r) => foreign.listen(0, "127.0.0.1", r));
    // localhost: another site than the bridge's 127.0.0.1
    const foreignOrigin = `http://localhost:${foreign.address().port}`;
    const logBefore = fs.readFileSync(path.join(scratch, "bridge.log"), "utf8");
    const evil = await browser.newPage();
    await evil.goto(`${foreignOrigin}/`);
    const outcomes = await evil.evaluate(() => window.done);
    for (const [how, what] of Object.entries(outcomes))
      check(`foreign page by ${how} gets nothing`, what.startsWith("nothing") || what === 'got: ""', what);
    const logAfter = fs.readFileSync(path.join(scratch, "bridge.log"), "utf8").slice(logBefore.length);
    check("no call of the foreign page reached the reader", !logAfter.includes(" call origin="), logAfter);
    check("its requests were refused", logAfter.includes(`refused`) && logAfter.includes(foreignOrigin), logAfter);
    check("the operator is told of the origin",
          await within(10000, () => console_.includes(`a page of ${foreignOrigin} asks`)), console_);

    // ---- The operator approves it on the console ------------------------
    bridge.stdin.write("pending\n");
    check("pending lists it", await within(10000, () => console_.includes(`1  ${foreignOrigin}`)), console_);
    bridge.stdin.write("approve 1\n");
    check("approved", await within(10000, () => console_.includes(`allowed ${foreignOrigin}`)), console_);
    check("written to the operator's file",
          fs.readFileSync(path.join(scratch, "origins.txt"), "utf8").includes(foreignOrigin));
    await evil.reload();
    const after = await evil.evaluate(() => window.done);
    check("after approval the page is answered", after["library, promise"].startsWith("got: [0,"),
          JSON.stringify(after));

    // ---- DNS rebinding: a page of rebind.test whose name now points here --
    // Its document comes from "its own server" (the route); its same-origin
    // calls then reach the bridge by name. Chromium's own guard against
    // public pages reaching loopback is off, as in a browser without it, so
    // that what refuses is the bridge's Host check.
    const rebound = await chromium.launchPersistentContext(fs.mkdtempSync(path.join(scratch, "profile-")),
      { executablePath: CHROMIUM, headless: true, args: [...FLAGS, "--host-resolver-rules=MAP rebind.test 127.0.0.1",
        "--disable-features=LocalNetworkAccessChecks,BlockInsecurePrivateNetworkRequests,PrivateNetworkAccessSendPreflights"] });
    try {
      const rebindPage = await rebound.newPage();
      const rebindUrl = `http://rebind.test:${bridgePort}/`;
      await rebindPage.route(rebindUrl, (route) => route.fulfill({ contentType: "text/html",
        body: "<!DOCTYPE html><title>rebound</title>" }));
      await rebindPage.goto(rebindUrl);
      const got = await rebindPage.evaluate(async () => {
        try {
          const r = await fetch("/call", { method: "POST", headers: { "Content-Type": "application/json" },
            body: JSON.stringify({ object: "Pallum", member: "Runs", args: ["1001", ""] }) });
          return [r.status, await r.text()];
        } catch (e) {
          return [0, e.message];
        }
      });
      check("a rebound page's same-origin call is refused", got[0] === 403 && !got[1].includes("<DATA>"),
            JSON.stringify(got));
      const logged = fs.readFileSync(path.join(scratch, "bridge.log"), "utf8");
      check("refused for its Host", logged.includes(`host=rebind.test:${bridgePort}`), logged);
    } finally {
      await rebound.close();
    }

    // The log names members and results, never what a page sent or got.
    const log = fs.readFileSync(path.join(scratch, "bridge.log"), "utf8");
    check("log holds no card data", !log.includes("程远舟") && !log.includes("张三") && !log.includes("<DATA>"), log);
  } catch (e) {
    check("browser test ran", false, e.stack);
  } finally {
    if (browser) await browser.close().catch(() => {});
    if (foreign) foreign.close();
    for (const c of children.reverse()) if (c.exitCode === null) c.kill("SIGTERM");
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed);
}

main();
