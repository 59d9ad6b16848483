// The Windows bridge under wine: it listens on loopback, answers the
// allowed page (Run's identity, Kestrin.dll's basic record in GBK made
// UTF-8), refuses another origin and a rebound Host, serves the library,
// and stops on the operator's "quit".
//
//   node wine_smoke.mjs --wine-run PATH --bridge PATH/qx-bridge.exe
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error(`missing ${name}`);
  return path.resolve(process.argv[at + 1]);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function request(port, { method = "POST", origin, host, body = "" }) {
  return new Promise((resolve, reject) => {
    const headers = { Host: host || `127.0.0.1:${port}`, "Content-Type": "application/json" };
    if (origin) headers.Origin = origin;
    const req = http.request({ host: "127.0.0.1", port, method, path: method === "POST" ? "/call" : "/qxbridge.js",
                               headers, timeout: 30000 }, (res) => {
      let text = "";
      res.setEncoding("utf8");
      res.on("data", (d) => { text += d; });
      res.on("end", () => resolve({ status: res.statusCode, text }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

let passed = 0, failed = 0;
function check(label, ok, detail = "") {
  if (ok) { ++passed; console.log(`ok    ${label}`); }
  else { ++failed; console.log(`FAIL  ${label} ${detail}`); }
}

async function main() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "qx-bridge-wine-"));
  const portFile = path.join(scratch, "port");
  const bridge = spawn(option("--wine-run"), [option("--bridge"), "--port", "0", "--port-file", portFile,
    "--allow", "self"], { stdio: ["pipe", "ignore", "ignore"] });
  try {
    let port = 0;
    for (let i = 0; i < 1200 && !port; ++i) {
      if (bridge.exitCode !== null) throw new Error(`the bridge stopped (${bridge.exitCode})`);
      if (fs.existsSync(portFile)) port = Number(fs.readFileSync(portFile, "utf8")) || 0;
      if (!port) await sleep(50);
    }
    if (!port) throw new Error("the bridge did not start");
    const self = `http://127.0.0.1:${port}`;
    const run0 = await request(port, { origin: self, body: '{"object":"Pallum","member":"Runs","args":["0",""]}' });
    check("Runs 0", run0.status === 200 && JSON.parse(run0.text).data === "<DATA>QX</DATA>", run0.text);
    const bas = await request(port, { origin: self, body: '{"object":"SSCARD","member":"iReadCardBas","args":[1]}' });
    check("SSCARD through Kestrin.dll", bas.status === 200 && JSON.parse(bas.text).pOutInfo.includes("|张三|"),
          bas.text);
    const other = await request(port, { origin: "http://evil.example",
                                        body: '{"object":"Pallum","member":"Runs","args":["0",""]}' });
    check("another origin refused", other.status === 403, other.text);
    const rebound = await request(port, { origin: self, host: `evil.example:${port}`,
                                          body: '{"object":"Pallum","member":"Runs","args":["0",""]}' });
    check("a rebound Host refused", rebound.status === 403, rebound.text);
    const lib = await request(port, { method: "GET" });
    check("script library served", lib.status === 200 && lib.text.includes("QxBridge"));
    bridge.stdin.write("quit\n");
    for (let i = 0; i < 200 && bridge.exitCode === null; ++i) await sleep(50);
    check("stops on quit", bridge.exitCode === 0, String(bridge.exitCode));
  } catch (e) {
    check("smoke test ran", false, e.stack);
  } finally {
    if (bridge.exitCode === null) bridge.kill("SIGTERM");
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed);
}

main();
