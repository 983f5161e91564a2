// The page of `lumiora-sim serve` in a real, headless Chromium (the system's), driven by
// playwright-core: node browser.test.cjs LUMIORA_SIM
// Writes browser.png (the page with the pane open) to a temporary folder, and to
// $LUMIORA_SCREENSHOT_DIR when that is set.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const test = require("node:test");
const { POINTS } = require("./DevicePage.cjs");
const { deviceForTests } = require("./DeviceForTests.cjs");

const sim = process.argv[2];
const { SETTINGS_ICON, LUMIORA_ROW, POWER_DISC, SECOND_PAGE_DOT, PAGE_2_WALLPAPER_SPOT } = POINTS;
// What page 2's wallpaper is made of: green, which the stock wallpaper never is.
const PAGE_2_GREEN = [20, 200, 60];

let device;
let page;
const { scratch, deviceRoot } = deviceForTests(sim, "browser", opened => {
  device = opened;
  page = opened.page;
});

async function brightnessAt(point) {
  const [r, g, b] = await device.colourAt(point);
  return (r + g + b) / 3;
}

function near(colour, expected, tolerance = 12) {
  return colour.every((c, i) => Math.abs(c - expected[i]) <= tolerance);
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
  assert.fail(message + " (brightness " + last + ", status \"" + await page.textContent("#status") + "\")");
}

async function waitForNewFrame(before) {
  await page.waitForFunction(n => Number(document.body.dataset.frames || 0) > n, before);
}

// A solid picture of the screen's size, as the page's canvas encodes it.
async function solidPng(colour) {
  const base64 = await page.evaluate(async rgb => {
    const canvas = new OffscreenCanvas(390, 844);
    const context = canvas.getContext("2d");
    context.fillStyle = "rgb(" + rgb.join(",") + ")";
    context.fillRect(0, 0, 390, 844);
    const blob = await canvas.convertToBlob({ type: "image/png" });
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = "";
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text);
  }, colour);
  return Buffer.from(base64, "base64");
}

test("the device in the browser, from SpringBoard to the Lumiora pane", async t => {
  await t.test("the page loads and shows SpringBoard", async () => {
    assert.equal(await page.evaluate(() => document.getElementById("screen").width), 1170);
    assert.equal(await page.getAttribute("body", "data-frontmost"), "com.apple.springboard");
    // The stock wallpaper, drawn in full by the first frame.
    assert.ok(await brightnessAt(PAGE_2_WALLPAPER_SPOT) > 20);
  });

  await t.test("an idle page asks for nothing and is sent no frame", async () => {
    await page.waitForFunction(() => document.body.dataset.animating === "false");
    const before = await device.frames();
    const requests = [];
    const note = request => requests.push(request.url());
    page.on("request", note);
    await new Promise(resolve => setTimeout(resolve, 2000));
    page.off("request", note);
    assert.deepEqual(requests, []);
    assert.equal(await device.frames(), before);
  });

  await t.test("a drag moves the home screen to page 2 and back", async () => {
    assert.ok(await brightnessAt(SECOND_PAGE_DOT) < 200);
    await device.drag(340, 40, 650);
    await untilBrightness(SECOND_PAGE_DOT, b => b > 230, "page 2's dot is not lit");
    await device.drag(40, 340, 650);
    await untilBrightness(SECOND_PAGE_DOT, b => b < 200, "still on page 2");
    await device.atRest();
  });

  await t.test("the wheel turns the home screen's pages, one a turn", async () => {
    await device.pointAt({ x: 195, y: 500 });
    await page.mouse.wheel(0, 120);
    await device.atRest();
    await untilBrightness(SECOND_PAGE_DOT, b => b > 230, "the wheel did not turn to page 2");
    await page.mouse.wheel(0, -120);
    await device.atRest();
    await untilBrightness(SECOND_PAGE_DOT, b => b < 200, "the wheel did not turn back");
  });

  await t.test("a click on the Settings icon opens Settings", async () => {
    const before = await device.frames();
    await device.click(SETTINGS_ICON);
    await page.waitForSelector('body[data-frontmost="com.apple.Preferences"]');
    await waitForNewFrame(before);
    await device.atRest();
  });

  await t.test("clicks on Lumiora and the disc turn the tweak on with one haptic", async () => {
    assert.doesNotMatch(await page.textContent("#settings"), /toggleLumiora = 1/);
    await device.click(LUMIORA_ROW);
    // The pane slides in: the disc is where it belongs once it is at rest.
    await device.atRest();
    // Which frames come while the device says that something animates, and what they show.
    await page.evaluate(() => {
      window.fadeFrames = [];
      new MutationObserver(() => {
        if (document.body.dataset.animating === "true") window.fadeFrames.push(Date.now());
      }).observe(document.body, { attributeFilter: ["data-frames"] });
    });
    await device.click(POWER_DISC);
    await page.waitForFunction(() =>
      /toggleLumiora = 1/.test(document.getElementById("settings").textContent));
    await page.waitForFunction(() => document.getElementById("haptic-count").textContent === "1");
    assert.match(await page.textContent("#haptics"), /impact/);
    await device.atRest();
    // The cross-fade is seen moving: frames while it runs, not only its end.
    const fade = await page.evaluate(() => window.fadeFrames);
    assert.ok(fade.length >= 2, "frames during the cross-fade: " + fade.length);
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
                      '{"cmd":"touch","phase":"down","x":391,"y":10}',
                      '{"cmd":"scroll","x":10,"y":10,"dx":0,"dy":1e9}'];
      const out = [];
      for (const body of bodies) {
        const response = await fetch("/api/command", { method: "POST", body,
          headers: { "Content-Type": "application/json" } });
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
    assert.match(answers[3].text, /"dy" must be a number of points within 10000/);
    const uploads = await page.evaluate(async () => {
      const canvas = document.createElement("canvas");
      canvas.width = canvas.height = 8;
      const png = await new Promise(resolve => canvas.toBlob(resolve, "image/png"));
      const out = [];
      for (const body of [new Blob(["not a picture"], { type: "image/png" }), png]) {
        const response = await fetch("/api/photo", { method: "POST", body,
          headers: { "Content-Type": "image/png" } });
        out.push({ status: response.status, text: await response.text() });
      }
      return out;
    });
    assert.deepEqual(uploads[0], { status: 415,
      text: "not a photo (JPEG, PNG or HEIC): found text beginning \"not a picture\"\n" });
    // Refused by the server before any route: still one line that says why.
    const early = await page.evaluate(async () => {
      const out = [];
      for (const [url, init] of [["/api/photo", { method: "POST", body: "x".repeat(70 << 20),
                                                  headers: { "Content-Type": "image/png" } }],
                                 ["/no-such-page", {}]]) {
        const response = await fetch(url, init);
        out.push({ status: response.status, text: await response.text() });
      }
      return out;
    });
    assert.equal(early[0].status, 413);
    assert.equal(early[0].text, "too large: a photo may be at most 64 MB, this one is 70 MB\n");
    assert.deepEqual(early[1], { status: 404, text: "no such page: the device is at /\n" });
    assert.equal(uploads[1].status, 200, uploads[1].text);
    assert.match(JSON.parse(uploads[1].text).path, /^\/var\/mobile\/Media\/DCIM\/100APPLE\/WEB_1\.PNG$/);
    await page.click("#home");
    await page.waitForSelector('body[data-frontmost="com.apple.springboard"]');
  });

  await t.test("Respring from the button relaunches SpringBoard with the tweak: page 2 shows its wallpaper", async () => {
    // Page 2's wallpaper, written into the device's wallpaper folder.
    const folder = path.join(deviceRoot, "var/NUV/Zentrova/Lumiora");
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, "Wallpaper1.png"), await solidPng(PAGE_2_GREEN));
    // Its dark photo, and page 11's photo, which the folder lists between the two.
    fs.writeFileSync(path.join(folder, "Wallpaper1Dark.png"), await solidPng(PAGE_2_GREEN));
    fs.writeFileSync(path.join(folder, "Wallpaper10.png"), await solidPng(PAGE_2_GREEN));
    await page.waitForFunction(() =>
      [...document.querySelectorAll("#wallpapers figcaption")].some(c => c.textContent === "Page 11"));
    const captions = await page.evaluate(() =>
      [...document.querySelectorAll("#wallpapers figcaption")].map(c => c.textContent));
    const light = captions.indexOf("Page 2");
    assert.ok(light >= 0, captions.join(", "));
    assert.strictEqual(captions[light + 1], "Page 2 (dark)",
                       "the dark photo beside the light one: " + captions.join(", "));
    assert.ok(captions.indexOf("Page 11") > light + 1, captions.join(", "));
    fs.unlinkSync(path.join(folder, "Wallpaper10.png"));

    // The SpringBoard that started with the tweak off has not hooked anything: stock page 2.
    await device.drag(340, 40, 650);
    await device.atRest();
    await untilBrightness(SECOND_PAGE_DOT, b => b > 230, "page 2's dot is not lit");
    const stock = await device.colourInBrowserShot(PAGE_2_WALLPAPER_SPOT);
    assert.ok(!near(stock, PAGE_2_GREEN), "page 2 before the respring: " + stock);
    await device.drag(40, 340, 650);
    await device.atRest();

    const oldPid = await page.getAttribute("body", "data-pid");
    await page.click("#respring");
    await device.atRest();
    assert.notEqual(await page.getAttribute("body", "data-pid"), oldPid);
    assert.equal(await page.getAttribute("body", "data-frontmost"), "com.apple.springboard");
    assert.ok(await brightnessAt(SECOND_PAGE_DOT) < 200, "a new SpringBoard starts on page 1");

    await device.drag(340, 40, 650);
    await device.atRest();
    await untilBrightness(SECOND_PAGE_DOT, b => b > 230, "page 2's dot is not lit");
    const shown = await device.colourInBrowserShot(PAGE_2_WALLPAPER_SPOT);
    assert.ok(near(shown, PAGE_2_GREEN), "page 2 after the respring: " + shown);
  });

  await t.test("links and a FIFO planted in the device lead nothing out of it and block nothing", async () => {
    // A picture outside the device, reachable by a link to it and by the wallpaper folder
    // turned into a link to its folder; and a FIFO in place of the settings.
    const outside = path.join(scratch, "outside");
    fs.mkdirSync(outside);
    fs.writeFileSync(path.join(outside, "Outside.png"), await solidPng([200, 20, 20]));
    const folder = path.join(deviceRoot, "var/NUV/Zentrova/Lumiora");
    fs.symlinkSync(path.join(outside, "Outside.png"), path.join(folder, "Linked.png"));
    fs.renameSync(folder, folder + ".moved");
    fs.symlinkSync(outside, folder);
    const settings = path.join(deviceRoot, "var/mobile/Library/Preferences/com.zentrova.LumioraPrefs.plist");
    fs.rmSync(settings);
    require("node:child_process").execFileSync("mkfifo", [settings]);

    // The state is read again: without settings and without a wallpaper (the folder's link
    // leads to a place inside the device where nothing is). Reading through the link, or
    // waiting on the FIFO, never gets there.
    await page.waitForFunction(async () => {
      const state = await (await fetch("/api/state")).json();
      return state.settings === "(no settings yet)" && state.wallpapers.length === 0;
    }, null, { timeout: 10000, polling: 100 });
    const statuses = await page.evaluate(async () => {
      const out = [];
      for (const name of ["Outside.png", "Linked.png", "Wallpaper1.png"])
        out.push((await fetch("/api/wallpaper?name=" + name)).status);
      return out;
    });
    assert.deepEqual(statuses, [404, 404, 404]);
  });
});

// Last: a turned device lays Settings out anew, which would move the rows the steps above click.
test("Rotate turns the device on its side and back", async () => {
  await page.click("#home");
  await page.waitForSelector('body[data-frontmost="com.apple.springboard"]');
  await device.atRest();
  await device.click(SETTINGS_ICON);
  await page.waitForSelector('body[data-frontmost="com.apple.Preferences"]');
  await device.atRest();
  const before = await device.frames();
  await page.click("#rotate");
  await page.waitForFunction(() => document.getElementById("screen").width === 2532,
                             null, { timeout: 10000 });
  assert.equal(await page.evaluate(() => document.getElementById("screen").height), 1170);
  assert.ok(await device.frames() > before);
  await page.click("#rotate");
  await page.waitForFunction(() => document.getElementById("screen").width === 1170,
                             null, { timeout: 10000 });
});
