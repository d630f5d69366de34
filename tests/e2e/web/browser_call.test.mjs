// A caller in headless Chromium: the door on a listening socket, one door a
// connection as inetd or systemd starts it (systemd-socket-activate), the
// page loaded, the title and the menu in the browser's terminal, a
// catalogue browsed, the tab closed, the drop file written back.
//   REELVAULT_BIN, EXAMPLES_DIR, CHROMIUM, SCREENSHOT (a .png to save, optional)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const puppeteer = require(process.env.PUPPETEER_CORE || 'puppeteer-core');

const door = process.env.REELVAULT_BIN;
const examples = process.env.EXAMPLES_DIR;
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const wait = 60000; // a loaded machine (CI shares its cores)

let dir, port, activator, log = '', browser;

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const p = s.address().port;
      s.close(() => resolve(p));
    });
  });
}

function crlfLines(file) {
  return fs.readFileSync(file, 'latin1').split('\r\n');
}

async function until(what, check) {
  const end = Date.now() + wait;
  while (Date.now() < end) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`${what} did not happen within ${wait / 1000} s\n${log}`);
}

// The text of the browser's terminal, one line a row.
function screen(page) {
  return page.evaluate(() => {
    const term = window.doorTerminal;
    if (!term) return '';
    const rows = [];
    for (let y = 0; y < term.rows; ++y) {
      const line = term.buffer.active.getLine(term.buffer.active.viewportY + y);
      rows.push(line ? line.translateToString(true) : '');
    }
    return rows.join('\n');
  });
}

async function awaitScreen(page, text) {
  await until(`"${text}" on the browser's screen`, async () => (await screen(page)).includes(text));
}

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'reelvault-web-'));
  fs.cpSync(path.join(examples, 'bbs'), dir, { recursive: true });
  const drop = path.join(dir, 'DOOR.SYS');
  const lines = crlfLines(drop);
  lines[0] = 'COM1:'; // a caller on a line, not the sysop at the keyboard
  fs.writeFileSync(drop, lines.join('\r\n'), 'latin1');
  const old = new Date(Date.now() - 3600 * 1000);
  fs.utimesSync(drop, old, old);
  port = await freePort();
  activator = spawn('systemd-socket-activate',
    ['-l', `127.0.0.1:${port}`, '-a', '--inetd', '-E', 'TZ=UTC', '-E', 'LANG=C',
     door, '--line', 'websocket', '--console', 'none', 'REELVAULT.CFG'],
    { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'], detached: true }); // a group of its own, doors and all
  activator.stdout.on('data', (d) => { log += d; });
  activator.stderr.on('data', (d) => { log += d; });
  await until('the socket listening', () => log.includes('Listening on'));
  // A container's /dev/shm is small: Chromium's shared memory goes to /tmp.
  const args = ['--disable-gpu', '--disable-dev-shm-usage', '--no-first-run', '--no-default-browser-check'];
  if (process.getuid() === 0) args.push('--no-sandbox'); // Chromium's sandbox refuses root
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
});

after(async () => {
  if (browser) await browser.close();
  if (activator) process.kill(-activator.pid, 'SIGTERM');
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('a browser calls: page, title, menu, a catalogue, the tab closed, the drop file back', async () => {
  const page = await browser.newPage();
  const refused = [];
  page.on('console', (m) => { if (m.type() === 'error') refused.push(m.text()); });
  page.on('pageerror', (e) => refused.push(String(e)));
  await page.setViewport({ width: 900, height: 560 });
  const response = await page.goto(`http://127.0.0.1:${port}/`);
  assert.equal(response.status(), 200);
  assert.match(response.headers()['content-security-policy'], /script-src 'self'/);
  assert.equal(await page.title(), 'Reelvault');

  // The title screen's frame, CP437's box drawing as Unicode.
  await awaitScreen(page, 'Enter your selection 1,2,3 or 4 ?');
  const menu = await screen(page);
  assert.match(menu, /[═║╔╗╚╝─│┌┐└┘]/u, menu);
  // The terminal drew its rows: xterm.js's styles applied under the page's policy.
  const drawn = await page.$$eval('.xterm-rows > div', (rows) => rows.filter((r) => r.textContent.trim()).length);
  assert.ok(drawn > 5, `only ${drawn} rows drawn`);
  // In the door's colours: xterm.js's own <style> elements applied, which a
  // page policy too strict for them blocks (the text plain, unplaced).
  const colours = await page.$$eval('.xterm-rows span', (spans) =>
    [...new Set(spans.map((e) => getComputedStyle(e).color))].length);
  assert.ok(colours >= 4, `the screen shows ${colours} colours`);
  if (process.env.SCREENSHOT) await page.screenshot({ path: process.env.SCREENSHOT });

  await page.keyboard.type('2');
  await awaitScreen(page, 'Enter Volume Number To View?');
  await page.keyboard.type('1');
  await page.keyboard.press('Enter');
  await awaitScreen(page, '4 files, 234 bytes');
  assert.deepEqual(refused, []);

  const drop = path.join(dir, 'DOOR.SYS');
  const before = fs.statSync(drop).mtimeMs;
  await page.close();
  await until('the drop file written back', () => fs.statSync(drop).mtimeMs !== before);
  assert.equal(crlfLines(drop)[9], 'JOHN SMITH');
});
