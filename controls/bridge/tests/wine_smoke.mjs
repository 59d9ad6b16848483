// The Windows bridge under wine, on the native simulator daemon through the
// simulator's hid.dll and setupapi.dll beside it: it listens on loopback,
// answers the allowed page (a short counter session with the PIN on the
// simulated pad and the ID card photo; Kestrin.dll's basic record in GBK
// made UTF-8), refuses another origin and a rebound Host, serves the
// library, and stops on the operator's "quit".
//
//   node wine_smoke.mjs --wine-run PATH --bridge DIR/qx-bridge.exe --web DIR --simd PATH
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
  const simdPath = option("--simd");
  if (!fs.existsSync(simdPath)) throw new Error(`no ${simdPath}: build the native tree first`);
  const simd = spawn(simdPath, ["--port", "0", "--port-file", path.join(scratch, "simd.port")], { stdio: "ignore" });
  let simPort = 0;
  for (let i = 0; i < 200 && !simPort; ++i) {
    const f = path.join(scratch, "simd.port");
    if (fs.existsSync(f)) simPort = Number(fs.readFileSync(f, "utf8")) || 0;
    if (!simPort) await sleep(50);
  }
  const portFile = path.join(scratch, "port");
  const bridge = spawn(option("--wine-run"), [option("--bridge"), "--port", "0", "--port-file", portFile,
    "--allow", "self", "--web", option("--web")], {
    cwd: scratch, stdio: ["pipe", "ignore", "ignore"],
    env: { ...process.env, QX_SIM_ADDR: String(simPort), WINEDLLOVERRIDES: "hid,setupapi=n,b" } });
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
    const runs = async (code) => {
      const r = await request(port, { origin: self,
        body: JSON.stringify({ object: "Pallum", member: "Runs", args: [code, ""] }) });
      return r.status === 200 ? JSON.parse(r.text) : { result: `HTTP ${r.status}`, data: r.text };
    };
    const opened = await runs("1001");
    check("reader opened through hid.dll", opened.result === 0 && opened.data === "<DATA>100</DATA>",
          JSON.stringify(opened));
    const powered = await runs("1000");
    check("card powered", powered.result === 0, JSON.stringify(powered));
    const holder = await runs("2005");
    check("holder's name from GBK", holder.result === 0 && holder.data.includes("程远舟"), JSON.stringify(holder));
    const region = await runs("2008");
    check("PIN on the simulated pad", region.result === 0 && /^<DATA><C01>\d{6}<\/C01><\/DATA>$/.test(region.data),
          JSON.stringify(region));
    const photo = await request(port, { origin: self, body: '{"object":"IDCard","member":"ReadIDPhoto","args":[]}' });
    const photoAnswer = photo.status === 200 ? JSON.parse(photo.text) : {};
    check("ID card photo", photoAnswer.result === 0 && (photoAnswer.photo || "").startsWith("/9j/"),
          photo.text.slice(0, 200));
    const closed = await runs("1002");
    check("reader closed", closed.result === 0, JSON.stringify(closed));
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
    if (simd.exitCode === null) simd.kill("SIGTERM");
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed);
}

main();
