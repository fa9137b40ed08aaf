// Serves the exported page from 127.0.0.1 under the shell's content-security
// policy and opens it in Debian's Chromium with the fake shell injected first.
import { createHash } from "node:crypto";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import path from "node:path";

import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import ts from "typescript";

import type { FakeShellOptions } from "../src/testing/fakeShell";

export const DIST = process.env.ZUVO_UI_DIST_DIR ?? path.resolve(import.meta.dirname, "../dist");

const POLICY =
  "default-src 'self' ota: http://ota.localhost; script-src 'self' ota: http://ota.localhost; " +
  "style-src 'self' 'unsafe-inline' ota: http://ota.localhost; img-src 'self' data: https: ota: http://ota.localhost; " +
  "connect-src 'self' https: ipc: http://ipc.localhost ota: http://ota.localhost; font-src 'self' data: ota: http://ota.localhost";

const MIME: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".png": "image/png",
  ".ttf": "font/ttf",
  ".ico": "image/x-icon",
};

function files(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = path.join(dir, name);
    return statSync(full).isDirectory() ? files(full) : [full];
  });
}

/** The policy as the shell sends it: script-src completed by every script's hash. */
export function pagePolicy(dist = DIST): string {
  const hashes = files(dist)
    .filter((file) => file.endsWith(".js"))
    .map((file) => `'sha256-${createHash("sha256").update(readFileSync(file)).digest("base64")}'`);
  return POLICY.replace(
    "script-src 'self' ota: http://ota.localhost",
    `script-src 'self' ota: http://ota.localhost ${hashes.join(" ")}`,
  );
}

export async function startServer(dist = DIST): Promise<{ url: string; close(): Promise<void> }> {
  const policy = pagePolicy(dist);
  const cache = new Map<string, Buffer>();
  const server: Server = createServer((req, res) => {
    const requested = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    let file = path.join(dist, path.normalize(requested));
    if (!file.startsWith(dist) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      file = path.join(dist, "index.html");
    }
    const type = MIME[path.extname(file)] ?? "application/octet-stream";
    const headers: Record<string, string> = { "content-type": type };
    if (type.startsWith("text/html")) headers["content-security-policy"] = policy;
    res.writeHead(200, headers);
    let body = cache.get(file);
    if (!body) {
      body = readFileSync(file);
      cache.set(file, body);
    }
    res.end(body);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

export function launchBrowser(): Promise<Browser> {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--no-first-run",
      "--disable-sync",
    ],
  });
}

const fakeSource = ts.transpileModule(
  readFileSync(path.resolve(import.meta.dirname, "../src/testing/fakeShell.ts"), "utf8"),
  { compilerOptions: { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2020 } },
).outputText;

/** An init script that puts the fake shell on the page's window before any page script. */
function fakeShellScript(options: FakeShellOptions): string {
  return `(function () {
  var exports = {};
  ${fakeSource}
  exports.installFakeShell(window, ${JSON.stringify(options)});
})();`;
}

export interface OpenedPage {
  context: BrowserContext;
  page: Page;
  console: string[];
  violations(): Promise<string[]>;
}

export async function openPage(
  browser: Browser,
  url: string,
  options: {
    shell?: FakeShellOptions | null;
    colorScheme?: "light" | "dark";
    storage?: Record<string, string>;
  } = {},
): Promise<OpenedPage> {
  const context = await browser.newContext({
    viewport: { width: 450, height: 715 },
    colorScheme: options.colorScheme ?? "dark",
  });
  const page = await context.newPage();
  const messages: string[] = [];
  page.on("console", (message) => messages.push(`${message.type()}: ${message.text()}`));
  page.on("pageerror", (error) => messages.push(`pageerror: ${error.message}`));
  await page.addInitScript(() => {
    const seen: string[] = [];
    (window as unknown as { __cspViolations: string[] }).__cspViolations = seen;
    document.addEventListener("securitypolicyviolation", (e) =>
      seen.push(`${e.violatedDirective} ${e.blockedURI}`),
    );
  });
  if (options.storage) {
    await page.addInitScript((items) => {
      for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
    }, options.storage);
  }
  if (options.shell !== null) await page.addInitScript(fakeShellScript(options.shell ?? {}));
  await page.goto(url);
  return {
    context,
    page,
    console: messages,
    violations: () =>
      page.evaluate(() => (window as unknown as { __cspViolations: string[] }).__cspViolations),
  };
}
