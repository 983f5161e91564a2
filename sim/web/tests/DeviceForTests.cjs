// What the browser tests share: a scratch folder with the device in it, the device's page
// opened before a file's tests and closed after them, and the folder removed at the end.
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const test = require("node:test");
const { DevicePage } = require("./DevicePage.cjs");

// The folder is named after `name`; `opened(device)` is called once the page shows a frame.
// Returns the scratch folder and the device's root in it.
function deviceForTests(sim, name, opened) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "lumiora-" + name + "-"));
  const deviceRoot = path.join(scratch, "device");
  let device;
  test.before(async () => {
    device = await DevicePage.open(sim, deviceRoot, path.join(scratch, "profile"));
    opened(device);
  });
  test.after(async () => {
    if (device) await device.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  });
  return { scratch, deviceRoot };
}

module.exports = { deviceForTests };
