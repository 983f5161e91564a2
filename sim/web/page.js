"use strict";
const screen = document.getElementById("screen");
let size = { width: 390, height: 844 };
let lastState = null;
let lastHaptics = 0;
let fingerDown = false;
let shownWallpapers = null;
let queue = Promise.resolve();

// One readable line, never a raw answer.
function status(text) { document.getElementById("status").textContent = text || ""; }
async function reasonOf(response) {
  const text = (await response.text()).trim();
  try {
    const answer = JSON.parse(text);
    if (answer && typeof answer.error === "string") return answer.error;
  } catch (error) { /* plain text */ }
  return text.split("\n")[0] || "refused (" + response.status + ")";
}

// Commands go one after another, in the order the page made them. The answer, or null.
async function post(body) {
  try {
    const response = await fetch("/api/command", { method: "POST", body: JSON.stringify(body),
      headers: { "Content-Type": "application/json" } });
    if (!response.ok) {
      status(await reasonOf(response));
      return null;
    }
    status("");
    return await response.json();
  } catch (error) {
    status("the device cannot be reached");
    return null;
  }
}
function send(body) {
  const answered = queue.then(() => post(body));
  queue = answered;
  return answered;
}

function point(event) {
  const box = screen.getBoundingClientRect();
  const x = (event.clientX - box.left) * size.width / box.width;
  const y = (event.clientY - box.top) * size.height / box.height;
  return { x: Math.min(Math.max(x, 0), size.width), y: Math.min(Math.max(y, 0), size.height) };
}

screen.addEventListener("pointerdown", event => {
  if (event.button !== 0) return;
  event.preventDefault();
  screen.setPointerCapture(event.pointerId);
  fingerDown = true;
  send({ cmd: "touch", phase: "down", ...point(event) });
});
// While a move is on its way, later ones replace each other: the finger is where it is now.
let nextMove = null;
screen.addEventListener("pointermove", event => {
  if (!fingerDown) return;
  const waiting = nextMove !== null;
  nextMove = point(event);
  if (waiting) return;
  queue = queue.then(() => {
    const move = nextMove;
    nextMove = null;
    if (move) return post({ cmd: "touch", phase: "move", ...move });
  });
});
function lift(event) {
  if (!fingerDown) return;
  fingerDown = false;
  send({ cmd: "touch", phase: "up", ...point(event) });
}
screen.addEventListener("pointerup", lift);
screen.addEventListener("pointercancel", lift);

// Resolves once a state has come that counts `command` commands and shows nothing moving, or
// after a while when none does.
let stateWaiters = [];
function settled(command) {
  if (lastState && lastState.commands >= command && !lastState.animating) return Promise.resolve();
  return new Promise(resolve => {
    const waiter = { command, resolve };
    stateWaiters.push(waiter);
    setTimeout(() => { stateWaiters = stateWaiters.filter(w => w !== waiter); resolve(); }, 3000);
  });
}

// The wheel counts notches, and each notch is one turn of what is under the pointer (a page of
// the home screen), made once the turn before has settled: three notches turn three pages
// however fast they come. A touchpad's small steps add up to notches.
const NOTCH_PIXELS = 100;
const MAX_SCROLL = 10000;
let wheelCarry = 0;
let turnsWaiting = 0;
let turning = false;
let turnAt = null;
async function turnPages() {
  turning = true;
  while (turnsWaiting !== 0) {
    const direction = Math.sign(turnsWaiting);
    turnsWaiting -= direction;
    const answer = await send({ cmd: "scroll", ...turnAt, dx: 0, dy: direction * 120 });
    if (!answer) { turnsWaiting = 0; break; }
    await settled(answer.command);
  }
  turning = false;
}
screen.addEventListener("wheel", event => {
  event.preventDefault();
  if (fingerDown) return;
  const box = screen.getBoundingClientRect();
  const unit = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? box.height : 1;
  const delta = (Math.abs(event.deltaY) >= Math.abs(event.deltaX) ? event.deltaY : event.deltaX) * unit;
  let notches = 0;
  if (Math.abs(delta) >= NOTCH_PIXELS / 2) {
    notches = Math.sign(delta);
    wheelCarry = 0;
  } else {
    wheelCarry += delta;
    notches = Math.trunc(wheelCarry / NOTCH_PIXELS);
    wheelCarry -= notches * NOTCH_PIXELS;
  }
  if (!notches) return;
  turnAt = point(event);
  turnsWaiting = Math.max(-MAX_SCROLL, Math.min(MAX_SCROLL, turnsWaiting + notches));
  if (!turning) turnPages();
}, { passive: false });

// Light or dark, from what the device is now.
function toggleDark() {
  const dark = lastState && lastState.appearance === "dark";
  send({ cmd: "appearance", style: dark ? "light" : "dark" });
}
document.getElementById("home").onclick = () => send({ cmd: "home" });
document.getElementById("respring").onclick = () => send({ cmd: "respring" });
document.getElementById("dark").onclick = toggleDark;
// Upright or on its side, from what the screen shows now.
function toggleRotation() {
  send({ cmd: "rotate", orientation: screen.width > screen.height ? "portrait" : "landscape-left" });
}
document.getElementById("rotate").onclick = toggleRotation;
document.getElementById("add-page").onclick = () => send({ cmd: "add-page" });
document.getElementById("remove-page").onclick = () => send({ cmd: "remove-page" });
document.getElementById("screenshot").onclick = () => {
  const link = document.createElement("a");
  link.href = "/screenshot.png";
  link.download = "lumiora.png";
  link.click();
};
document.addEventListener("keydown", event => {
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  const key = event.key.toLowerCase();
  if (key === "h") send({ cmd: "home" });
  else if (key === "r") send({ cmd: "respring" });
  else if (key === "d") toggleDark();
  else if (key === "o") toggleRotation();
});

// A photo goes as its own type: the one the browser gives it, or the one its first bytes say.
async function photoType(file) {
  if (/^image\/(jpeg|png|heic|heif)$/.test(file.type)) return file.type;
  const head = new Uint8Array(await file.slice(0, 12).arrayBuffer());
  const text = String.fromCharCode(...head);
  if (head[0] === 0xff && head[1] === 0xd8 && head[2] === 0xff) return "image/jpeg";
  if (text.startsWith("\x89PNG")) return "image/png";
  if (text.slice(4, 8) === "ftyp") return "image/heic";
  return file.type || "application/octet-stream";
}
const drop = document.getElementById("drop");
drop.addEventListener("dragover", event => { event.preventDefault(); drop.classList.add("over"); });
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", async event => {
  event.preventDefault();
  drop.classList.remove("over");
  for (const file of event.dataTransfer.files) {
    try {
      const response = await fetch("/api/photo", { method: "POST", body: file,
        headers: { "Content-Type": await photoType(file) } });
      status(response.ok ? "added " + file.name : file.name + ": " + await reasonOf(response));
    } catch (error) {
      status("the device cannot be reached");
    }
  }
});

// What a wallpaper file is, by its name: the fallback, or page N (Wallpaper0 is page 1).
function wallpaperLabel(name) {
  const base = name.replace(/\.[^.]*$/, "");
  if (base === "defaultWallpaper") return "Fallback";
  if (base === "defaultWallpaperDark") return "Fallback (dark)";
  const page = /^Wallpaper(\d+)(Dark)?$/.exec(base);
  if (page) return "Page " + (Number(page[1]) + 1) + (page[2] ? " (dark)" : "");
  return name;
}

// Where a wallpaper file goes in the panel: the fallback first, then the pages in order, each
// dark photo right after its light one (the folder's own order puts Wallpaper10 between
// Wallpaper1 and Wallpaper1Dark).
function wallpaperOrder(name) {
  const base = name.replace(/\.[^.]*$/, "");
  const fallback = /^defaultWallpaper(Dark)?$/.exec(base);
  if (fallback) return [-1, fallback[1] ? 1 : 0, name];
  const page = /^Wallpaper(\d+)(Dark)?$/.exec(base);
  if (page) return [Number(page[1]), page[2] ? 1 : 0, name];
  return [Infinity, 0, name];
}

function byWallpaperOrder(a, b) {
  const x = wallpaperOrder(a.name), y = wallpaperOrder(b.name);
  return x[0] - y[0] || x[1] - y[1] || (x[2] < y[2] ? -1 : x[2] > y[2] ? 1 : 0);
}

function showState(state) {
  lastState = state;
  // Before the first frame; then the frames say which way up the screen is.
  if (!screen.width) {
    size = { width: state.screen.width, height: state.screen.height };
    document.documentElement.style.setProperty("--aspect", String(size.height / size.width));
  }
  document.getElementById("domain").textContent = state.domain;
  const values = Object.entries(state.values);
  document.getElementById("settings").textContent = values.length
    ? values.map(([key, value]) => key + " = " + value).join("\n") : state.settings;
  // Thumbnails are fetched again only when a file changed.
  const wallpaperKey = JSON.stringify(state.wallpapers);
  if (wallpaperKey !== shownWallpapers) {
    shownWallpapers = wallpaperKey;
    const wallpapers = document.getElementById("wallpapers");
    if (!state.wallpapers.length) wallpapers.textContent = "(none)";
    else wallpapers.replaceChildren(...[...state.wallpapers].sort(byWallpaperOrder).map(file => {
      const figure = document.createElement("figure");
      const image = document.createElement("img");
      image.src = "/api/wallpaper?name=" + encodeURIComponent(file.name) +
                  "&v=" + encodeURIComponent(file.version);
      image.alt = wallpaperLabel(file.name);
      image.title = file.name;
      const caption = document.createElement("figcaption");
      caption.textContent = wallpaperLabel(file.name);
      figure.append(image, caption);
      return figure;
    }));
  }
  const haptics = state.haptics || [];
  document.getElementById("haptic-count").textContent = haptics.length;
  document.getElementById("haptics").textContent =
    haptics.map(h => h.kind + (h.style ? " " + h.style : "") + " at " + h.time.toFixed(2)).join("\n");
  if (haptics.length > lastHaptics) {
    const pulse = document.getElementById("pulse");
    pulse.classList.remove("on");
    void pulse.offsetWidth;
    pulse.classList.add("on");
  }
  lastHaptics = haptics.length;
  const dark = state.appearance === "dark";
  const darkButton = document.getElementById("dark");
  darkButton.textContent = dark ? "Light" : "Dark";
  darkButton.setAttribute("aria-pressed", String(dark));
  // Pages are added and removed on the home screen only.
  const home = state.frontmost === "com.apple.springboard";
  for (const id of ["add-page", "remove-page"]) {
    const button = document.getElementById(id);
    button.disabled = !home;
    button.title = home ? "" : "Go to the home screen to add or remove pages";
  }
  document.body.dataset.frontmost = state.frontmost;
  document.body.dataset.appearance = state.appearance;
  document.body.dataset.pid = String(state.pid);
  document.body.dataset.animating = String(state.animating);
  document.body.dataset.commands = String(state.commands);
  stateWaiters = stateWaiters.filter(waiter => {
    if (state.commands < waiter.command || state.animating) return true;
    waiter.resolve();
    return false;
  });
}

// A frame is the tiles that changed (the whole screen for a key frame), each a PNG or a JPEG,
// drawn over the last in the order they came.
const painter = screen.getContext("2d");
let painting = Promise.resolve();
const FORMATS = ["image/png", "image/jpeg"];
function showFrame(buffer) {
  const view = new DataView(buffer);
  if (view.getUint8(0) !== 1) return;
  const count = view.getUint16(2, true);
  const width = view.getUint16(4, true), height = view.getUint16(6, true);
  const pieces = [];
  let at = 8;
  for (let i = 0; i < count; ++i) {
    const x = view.getUint16(at, true), y = view.getUint16(at + 2, true);
    const format = view.getUint8(at + 8), length = view.getUint32(at + 10, true);
    const blob = new Blob([new Uint8Array(buffer, at + 14, length)], { type: FORMATS[format] });
    pieces.push({ x, y, bitmap: createImageBitmap(blob) });
    at += 14 + length;
  }
  painting = painting.then(async () => {
    const bitmaps = await Promise.all(pieces.map(piece => piece.bitmap));
    if (screen.width !== width || screen.height !== height) {
      screen.width = width;
      screen.height = height;
      // Turned: the points follow the pixels.
      const scale = lastState ? lastState.screen.scale : 1;
      size = { width: width / scale, height: height / scale };
      document.documentElement.style.setProperty("--aspect", String(height / width));
    }
    bitmaps.forEach((bitmap, i) => {
      painter.drawImage(bitmap, pieces[i].x, pieces[i].y);
      bitmap.close();
    });
    document.body.dataset.frames = String(Number(document.body.dataset.frames || 0) + 1);
  }).catch(error => status("a frame could not be drawn: " + error.message));
}

// One WebSocket per tab. A hidden tab closes it and opens a new one when shown again, which
// starts with the whole screen; a lost one is opened again, the screen dimmed meanwhile.
let stream = null;
let retry = null;
function connect() {
  if (stream || document.hidden) return;
  clearTimeout(retry);
  const socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/ws");
  socket.binaryType = "arraybuffer";
  stream = socket;
  socket.onopen = () => {
    document.getElementById("reconnecting").hidden = true;
    document.body.dataset.connected = "true";
  };
  socket.onmessage = event => {
    if (typeof event.data === "string") showState(JSON.parse(event.data));
    else showFrame(event.data);
  };
  socket.onclose = () => {
    if (stream !== socket) return;
    stream = null;
    document.body.dataset.connected = "false";
    if (document.hidden) return;
    document.getElementById("reconnecting").hidden = false;
    retry = setTimeout(connect, 1000);
  };
}
document.addEventListener("visibilitychange", () => {
  if (document.hidden) {
    const socket = stream;
    stream = null;
    if (socket) socket.close();
  } else {
    connect();
  }
});
connect();
