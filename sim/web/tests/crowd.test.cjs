// The page of `lumiora-sim serve` met by a stranger's page, by ten tabs at once and by windows of
// several sizes, in the system's headless Chromium: node crowd.test.cjs LUMIORA_SIM
// Writes layout-1366x660.png and layout-420.png to $LUMIORA_SCREENSHOT_DIR when that is set.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const test = require("node:test");
const { execFileSync } = require("node:child_process");
const { chromium } = require("playwright-core");
const { deviceForTests } = require("./DeviceForTests.cjs");

const sim = process.argv[2];
let device;
let page;
const { scratch, deviceRoot } = deviceForTests(sim, "crowd", opened => {
  device = opened;
  page = opened.page;
});
const photoFolder = path.join(deviceRoot, "var/mobile/Media/DCIM/100APPLE");

// The dots of the page indicator of a home screen of `pages` pages, 15.5 points apart.
function dot(index, pages) {
  return { x: 195 + (index - (pages - 1) / 2) * 15.5, y: 718.6 };
}

async function brightnessAt(point, on = page) {
  const [r, g, b] = await on.evaluate(p => {
    const canvas = document.getElementById("screen");
    const scale = canvas.width / 390;
    return [...canvas.getContext("2d")
      .getImageData(Math.round(p.x * scale), Math.round(p.y * scale), 1, 1).data];
  }, point);
  return (r + g + b) / 3;
}

// The page the home screen shows, by its lit dot; -1 while none is lit.
async function shownPage(pages) {
  for (let i = 0; i < pages; ++i)
    if (await brightnessAt(dot(i, pages)) > 230) return i;
  return -1;
}

async function untilPage(index, pages, message) {
  const deadline = Date.now() + 10000;
  let shown;
  while (Date.now() < deadline) {
    shown = await shownPage(pages);
    if (shown === index) return;
    await new Promise(resolve => setTimeout(resolve, 100));
  }
  assert.fail(message + " (page " + (shown + 1) + " shown)");
}

function photos() {
  return fs.existsSync(photoFolder) ? fs.readdirSync(photoFolder).filter(f => f.startsWith("WEB_")) : [];
}

test("the served page with strangers, crowds and small windows", async t => {
  await t.test("a page of another origin changes nothing, and the page shows in no frame", async () => {
    const port = Number(new URL(device.url).port);
    const before = await (await fetch(device.url + "api/state")).json();
    // The stranger's site, on a port of its own, named evil.example for the browser.
    const stranger = http.createServer((request, response) => {
      response.setHeader("Content-Type", "text/html");
      response.end(`<!DOCTYPE html><body>
<iframe name="sink"></iframe>
<form id="form" method="POST" action="http://127.0.0.1:${port}/api/command" enctype="text/plain" target="sink">
<input name='{"cmd":"add-page","pad":"' value='"}'></form>
<iframe id="framed" src="http://127.0.0.1:${port}/"></iframe>
<script>
window.attack = async () => {
  document.getElementById("form").submit();
  const target = "http://127.0.0.1:${port}";
  const sent = [];
  for (const [url, init] of [
      ["/api/command", { method: "POST", mode: "no-cors", body: '{"cmd":"respring"}' }],
      ["/api/command", { method: "POST", mode: "no-cors", body: '{"cmd":"appearance","style":"dark"}',
                         headers: { "Content-Type": "text/plain" } }],
      ["/api/photo", { method: "POST", mode: "no-cors",
                       body: new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10])], { type: "image/png" }) }],
      ["/api/command", { method: "POST", body: '{"cmd":"respring"}', headers: { "Content-Type": "application/json" } }]]) {
    try { await fetch(target + url, init); sent.push("sent"); } catch (e) { sent.push("refused by the browser"); }
  }
  // A WebSocket of the device's stream, from here.
  const opened = await new Promise(resolve => {
    const socket = new WebSocket("ws://127.0.0.1:${port}/ws");
    socket.onopen = () => resolve(true);
    socket.onerror = () => resolve(false);
  });
  return { sent, opened };
};
</script></body>`);
    });
    await new Promise(resolve => stranger.listen(0, "127.0.0.1", resolve));
    const strangerPort = stranger.address().port;
    const browser = await chromium.launch({
      executablePath: execFileSync("sh", ["-c", "command -v chromium"]).toString().trim(),
      args: ["--disable-gpu", "--host-resolver-rules=MAP evil.example 127.0.0.1"],
    });
    try {
      const context = await browser.newContext();
      const evil = await context.newPage();
      await evil.goto(`http://evil.example:${strangerPort}/`);
      const result = await evil.evaluate(() => window.attack());
      assert.equal(result.opened, false, "the stranger opened the device's stream");
      // The device's page, framed by the stranger, never loads there.
      const framed = await (await evil.$("#framed")).contentFrame();
      const shown = framed ? await framed.$("#screen").then(found => found !== null, () => false) : false;
      assert.equal(shown, false, "the device's page shows in the stranger's frame");
      // The same port under the stranger's name (DNS rebinding): the device answers nothing.
      const rebound = await evil.goto(`http://evil.example:${port}/api/state`);
      assert.equal(rebound.status(), 421);
      assert.doesNotMatch(await evil.textContent("body"), /LumioraPrefs/);
    } finally {
      await browser.close();
      stranger.close();
    }
    const after = await (await fetch(device.url + "api/state")).json();
    assert.equal(after.pid, before.pid, "SpringBoard was resprung");
    assert.equal(after.appearance, before.appearance);
    assert.equal(after.commands, before.commands, "a command got through");
    assert.deepEqual(after.values, before.values);
    assert.deepEqual(photos(), []);
  });

  await t.test("a HEIC photo dropped on the page is added as HEIC", async () => {
    const heic = fs.readFileSync(path.join(photoFolder, "IMG_0018.HEIC"));
    await page.evaluate(async base64 => {
      const bytes = Uint8Array.from(atob(base64), c => c.charCodeAt(0));
      const transfer = new DataTransfer();
      // Named as a camera names it, with no type from the browser.
      transfer.items.add(new File([bytes], "IMG_4242.HEIC"));
      document.getElementById("drop").dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, heic.toString("base64"));
    await page.waitForFunction(() => /IMG_4242/.test(document.getElementById("status").textContent));
    assert.equal(await page.textContent("#status"), "added IMG_4242.HEIC");
    assert.deepEqual(photos(), ["WEB_1.HEIC"]);
    assert.deepEqual(fs.readFileSync(path.join(photoFolder, "WEB_1.HEIC")), heic);
  });

  await t.test("the Light/Dark button follows the device, also after a reload", async () => {
    assert.equal(await page.getAttribute("body", "data-appearance"), "light");
    await page.click("#dark");
    await page.waitForSelector('body[data-appearance="dark"]');
    await device.atRest();
    await page.reload();
    await page.waitForSelector('body[data-appearance="dark"]');
    assert.equal(await page.textContent("#dark"), "Light");
    await page.click("#dark");
    await page.waitForSelector('body[data-appearance="light"]');
    await device.atRest();
  });

  await t.test("three notches of the wheel turn three pages, and Home goes back to the first", async () => {
    await page.click("#add-page");
    await device.atRest();
    const pages = 4;
    await untilPage(0, pages, "the home screen does not start on page 1");
    await device.pointAt({ x: 195, y: 500 });
    for (let i = 0; i < 3; ++i) await page.mouse.wheel(0, 120);
    await untilPage(3, pages, "three notches did not reach page 4");
    await device.atRest();
    await page.click("#home");
    await untilPage(0, pages, "Home did not go back to page 1");
    await device.atRest();
  });

  await t.test("ten tabs stay live and each takes a click", async () => {
    const tabs = [page];
    for (let i = 1; i < 10; ++i) {
      const tab = await device.context.newPage();
      await tab.goto(device.url);
      await tab.waitForFunction(() => Number(document.body.dataset.frames || 0) > 0);
      tabs.push(tab);
    }
    for (let i = 0; i < tabs.length; ++i) {
      const tab = tabs[i];
      await tab.bringToFront();
      const frames = await Promise.all(tabs.map(other => other.evaluate(() => Number(document.body.dataset.frames))));
      const style = i % 2 === 0 ? "dark" : "light";
      await tab.click("#dark");
      for (let j = 0; j < tabs.length; ++j) {
        await tabs[j].waitForSelector(`body[data-appearance="${style}"]`, { state: "attached", timeout: 10000 });
        // Each tab draws the change, hidden or not (a hidden one when it is shown again).
        if (j === i) await tabs[j].waitForFunction(n => Number(document.body.dataset.frames) > n, frames[j]);
      }
    }
    for (const tab of tabs.slice(1)) await tab.close();
    await page.bringToFront();
    await page.waitForFunction(() => document.body.dataset.connected === "true");
    await device.atRest();
  });

  await t.test("the stream dims the screen while it is lost and comes back by itself", async () => {
    await page.evaluate(() => stream.close());
    await page.waitForSelector("#reconnecting", { state: "visible" });
    await page.waitForSelector("#reconnecting", { state: "hidden", timeout: 10000 });
    assert.equal(await page.getAttribute("body", "data-connected"), "true");
  });

  await t.test("the layout fits a wide short window and a narrow one", async () => {
    const shots = process.env.LUMIORA_SCREENSHOT_DIR || scratch;
    fs.mkdirSync(shots, { recursive: true });
    for (const [width, height, name] of [[1366, 660, "layout-1366x660.png"], [420, 900, "layout-420.png"]]) {
      await page.setViewportSize({ width, height });
      await page.waitForTimeout(200);
      const phone = await page.locator("#screen").boundingBox();
      const side = await page.locator("#side").boundingBox();
      assert.ok(phone.y >= 0 && phone.y + phone.height <= height + 1, `the phone fits ${height} px: ${JSON.stringify(phone)}`);
      assert.ok(phone.x >= 0 && phone.x + phone.width <= width + 1, `the phone fits ${width} px: ${JSON.stringify(phone)}`);
      assert.ok(Math.abs(phone.width / phone.height - 390 / 844) < 0.01, "the phone keeps its aspect");
      if (width < 700) assert.ok(side.y >= phone.y + phone.height, "the panel is under the phone");
      else assert.ok(side.x >= phone.x + phone.width, "the panel is beside the phone");
      // The mouse still lands where it points: a click on the Settings icon opens Settings.
      await page.screenshot({ path: path.join(shots, name) });
    }
    await device.click({ x: 241, y: 502 });
    await page.waitForSelector('body[data-frontmost="com.apple.Preferences"]');
    await device.atRest();
    assert.equal(await page.isDisabled("#add-page"), true, "Add page while Settings is in front");
    assert.match(await page.getAttribute("#add-page", "title"), /home screen/);
    await page.click("#home");
    await page.waitForSelector('body[data-frontmost="com.apple.springboard"]');
    assert.equal(await page.isDisabled("#add-page"), false);
  });
});
