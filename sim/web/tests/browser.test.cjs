// The page of `lumiora-sim serve` in a real, headless Chromium (the system's), driven by
// playwright-core: node browser.test.cjs LUMIORA_SIM
// Writes browser.png (the page with the pane open) to a temporary folder, and to
// $LUMIORA_SCREENSHOT_DIR when that is set.
"use strict";
const assert = require("node:assert/strict");
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const test = require("node:test");
const { chromium } = require("playwright-core");

const sim = process.argv[2];
// Points on the 390 x 844 screen of a new device.
const SETTINGS_ICON = { x: 241, y: 502 };
const LUMIORA_ROW = { x: 111, y: 315 };
const POWER_DISC = { x: 195, y: 524 };
// The second dot of the page indicator: white when page 2 is shown.
const SECOND_PAGE_DOT = { x: 195, y: 718.6 };

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "lumiora-browser-"));
let server;
let context;
let page;
let url;

function startServer() {
  server = spawn(sim, ["serve", "--root", path.join(scratch, "device"), "--port", "0"],
                 { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let out = "";
    server.stdout.on("data", chunk => {
      out += chunk;
      const end = out.indexOf("\n");
      if (end >= 0) resolve(out.slice(0, end).trim());
    });
    server.on("exit", code => reject(new Error("lumiora-sim serve ended with " + code)));
  });
}

async function click(point) {
  const box = await page.locator("#screen").boundingBox();
  await page.mouse.click(box.x + point.x * box.width / 390, box.y + point.y * box.height / 844);
}

// The brightness (0-255) of the shown frame at a point, read from the image itself.
async function brightnessAt(point) {
  return page.evaluate(p => {
    const image = document.getElementById("screen");
    const canvas = document.createElement("canvas");
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const scale = image.naturalWidth / 390;
    const [r, g, b] = context.getImageData(Math.round(p.x * scale), Math.round(p.y * scale), 1, 1).data;
    return (r + g + b) / 3;
  }, point);
}

// Frames arrive during a drag too: waits for the one that settles it.
async function untilBrightness(point, holds, message) {
  const deadline = Date.now() + 10000;
  let last;
  while (Date.now() < deadline) {
    last = await brightnessAt(point);
    if (holds(last)) return;
    await new Promise(resolve => setTimeout(resolve, 100));
  }
  assert.fail(message + " (brightness " + last + ")");
}

async function drag(fromX, toX, y) {
  const box = await page.locator("#screen").boundingBox();
  const k = box.width / 390;
  await page.mouse.move(box.x + fromX * k, box.y + y * k);
  await page.mouse.down();
  await page.mouse.move(box.x + toX * k, box.y + y * k, { steps: 8 });
  await page.mouse.up();
}

async function frames() {
  return Number(await page.evaluate(() => document.body.dataset.frames || 0));
}

async function waitForNewFrame(before) {
  await page.waitForFunction(n => Number(document.body.dataset.frames || 0) > n, before);
}

test.before(async () => {
  url = await startServer();
  const browserPath = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
  context = await chromium.launchPersistentContext(path.join(scratch, "profile"), {
    executablePath: browserPath,
    headless: true,
    viewport: { width: 1200, height: 960 },
    args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--no-first-run"],
  });
  page = context.pages()[0] || await context.newPage();
});

test.after(async () => {
  if (context) await context.close();
  if (server) {
    const ended = new Promise(resolve => server.once("exit", resolve));
    server.kill("SIGINT");
    await ended;
  }
  fs.rmSync(scratch, { recursive: true, force: true });
});

test("the device in the browser, from SpringBoard to the Lumiora pane", async t => {
  await t.test("the page loads and shows SpringBoard", async () => {
    await page.goto(url);
    await page.waitForFunction(() => document.getElementById("screen").naturalWidth > 0);
    assert.equal(await page.evaluate(() => document.getElementById("screen").naturalWidth), 1170);
    assert.equal(await page.getAttribute("body", "data-frontmost"), "com.apple.springboard");
  });

  await t.test("a drag moves the home screen to page 2 and back", async () => {
    assert.ok(await brightnessAt(SECOND_PAGE_DOT) < 200);
    await drag(340, 40, 650);
    await untilBrightness(SECOND_PAGE_DOT, b => b > 230, "page 2's dot is not lit");
    await drag(40, 340, 650);
    await untilBrightness(SECOND_PAGE_DOT, b => b < 200, "still on page 2");
  });

  await t.test("a click on the Settings icon opens Settings", async () => {
    const before = await frames();
    await click(SETTINGS_ICON);
    await page.waitForSelector('body[data-frontmost="com.apple.Preferences"]');
    await waitForNewFrame(before);
  });

  await t.test("clicks on Lumiora and the disc turn the tweak on with one haptic", async () => {
    assert.doesNotMatch(await page.textContent("#settings"), /toggleLumiora = 1/);
    const before = await frames();
    await click(LUMIORA_ROW);
    await waitForNewFrame(before);
    await click(POWER_DISC);
    await page.waitForFunction(() =>
      /toggleLumiora = 1/.test(document.getElementById("settings").textContent));
    await page.waitForFunction(() => document.getElementById("haptic-count").textContent === "1");
    assert.match(await page.textContent("#haptics"), /impact/);
  });

  await t.test("a screenshot of the page with the pane open", async () => {
    const file = path.join(scratch, "browser.png");
    await page.screenshot({ path: file });
    const bytes = fs.readFileSync(file);
    assert.equal(bytes.subarray(0, 8).toString("latin1"), "\x89PNG\r\n\x1a\n");
    if (process.env.LUMIORA_SCREENSHOT_DIR) {
      fs.mkdirSync(process.env.LUMIORA_SCREENSHOT_DIR, { recursive: true });
      fs.copyFileSync(file, path.join(process.env.LUMIORA_SCREENSHOT_DIR, "browser.png"));
    }
  });

  await t.test("a malformed request gets 400, a non-image upload 415, and the page keeps working", async () => {
    const answers = await page.evaluate(async () => {
      const bodies = ["{not json", '{"cmd":"launch-missiles"}',
                      '{"cmd":"touch","phase":"down","x":391,"y":10}'];
      const out = [];
      for (const body of bodies) {
        const response = await fetch("/api/command", { method: "POST", body });
        out.push({ status: response.status, text: await response.text() });
      }
      return out;
    });
    for (const answer of answers) {
      assert.equal(answer.status, 400);
      assert.equal(answer.text.trim().split("\n").length, 1, answer.text);
    }
    assert.match(answers[1].text, /unknown command 'launch-missiles'/);
    assert.match(answers[2].text, /outside the screen/);
    const uploads = await page.evaluate(async () => {
      const canvas = document.createElement("canvas");
      canvas.width = canvas.height = 8;
      const png = await new Promise(resolve => canvas.toBlob(resolve, "image/png"));
      const out = [];
      for (const body of [new Blob(["not a picture"], { type: "text/plain" }), png]) {
        const response = await fetch("/api/photo", { method: "POST", body });
        out.push({ status: response.status, text: await response.text() });
      }
      return out;
    });
    assert.deepEqual(uploads[0], { status: 415, text: "not an image (PNG or JPEG)\n" });
    assert.equal(uploads[1].status, 200, uploads[1].text);
    assert.match(JSON.parse(uploads[1].text).path, /^\/var\/mobile\/Media\/DCIM\/100APPLE\/WEB_1\.PNG$/);
    await page.click("#home");
    await page.waitForSelector('body[data-frontmost="com.apple.springboard"]');
  });
});
