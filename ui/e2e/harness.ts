// Serves the exported page from 127.0.0.1 under the shell's content-security
// policy and opens it in Debian's Chromium with the fake shell injected first.
import { spawn, type ChildProcess } from "node:child_process";
import { createHash } from "node:crypto";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import path from "node:path";

import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import ts from "typescript";
import { afterAll, beforeAll } from "vitest";

import type {
  FakeCall,
  FakeHttpRequest,
  FakeHttpResponse,
  FakeShellOptions,
} from "../src/testing/fakeShell";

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

// The page's own policy keeps it from plain-HTTP addresses, as in the shell, where the HTTP
// plugin makes such requests natively. The fake bridge hands them to this binding, and Node
// sends them, to loopback only.
const HTTP_FORWARDER = "__zuvoForwardHttp";

function isLoopback(url: string): boolean {
  const host = new URL(url).hostname;
  return host === "localhost" || host === "[::1]" || /^127\.\d+\.\d+\.\d+$/.test(host);
}

async function forwardHttp(request: FakeHttpRequest): Promise<FakeHttpResponse> {
  if (!isLoopback(request.url)) {
    throw `error sending request for url (${request.url}): the test harness forwards to loopback only`;
  }
  try {
    const response = await fetch(request.url, {
      method: request.method,
      headers: request.headers,
      body: request.body,
      signal: AbortSignal.timeout(request.timeoutMs ?? 60_000),
    });
    return {
      status: response.status,
      statusText: response.statusText,
      headers: [...response.headers],
      body: await response.text(),
    };
  } catch (error) {
    const cause = error instanceof Error ? error.message : String(error);
    throw `error sending request for url (${request.url}): ${cause}`;
  }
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
    /** Sends the HTTP plugin's requests to the real (loopback) server they name. */
    forwardHttp?: boolean;
    /** Fake timers in the page, installed before it loads (see Playwright's `page.clock`). */
    clock?: boolean;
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
  let shell = options.shell;
  if (options.forwardHttp && shell !== null) {
    await page.exposeBinding(HTTP_FORWARDER, (_source, request: FakeHttpRequest) =>
      forwardHttp(request),
    );
    shell = { ...shell, httpForwarder: HTTP_FORWARDER };
  }
  if (options.clock) await page.clock.install();
  if (shell !== null) await page.addInitScript(fakeShellScript(shell ?? {}));
  await page.goto(url);
  return {
    context,
    page,
    console: messages,
    violations: () =>
      page.evaluate(() => (window as unknown as { __cspViolations: string[] }).__cspViolations),
  };
}

/** One line of the fake account service's request log. */
export interface LoggedRequest {
  method: string;
  path: string;
  token: boolean;
  reason?: string;
}

/** A running tools/fake-account-service program. */
export interface FakeAccountService {
  /** The website address, "http://127.0.0.1:PORT"; the account service is it + "/api". */
  url: string;
  /** The build settings that point the page at it. */
  settings: { websiteUrl: string; geoipEndpoint: string };
  /** Runs a control command (see `fake-account-service --help`) and answers its JSON. */
  control<T = Record<string, unknown>>(command: string, body?: unknown): Promise<T>;
  requests(): Promise<LoggedRequest[]>;
  stop(): Promise<void>;
}

/** A test peer program on a free port of loopback. */
export interface PeerProgram {
  /** The base address it printed first, "http://127.0.0.1:PORT". */
  url: string;
  stop(): Promise<void>;
}

/**
 * Starts `program` with "--port 0" and `args`. The path comes from the environment CMake
 * gives the tests; `variable` names it for the error when it is missing.
 */
export async function startPeerProgram(
  program: string | undefined,
  variable: string,
  args: string[] = [],
): Promise<PeerProgram> {
  if (!program) throw new Error(`${variable} names no program`);
  const child: ChildProcess = spawn(program, ["--port", "0", ...args], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const exited = new Promise<void>((resolve) => child.once("exit", () => resolve()));
  const url = await new Promise<string>((resolve, reject) => {
    let output = "";
    child.stdout!.on("data", (chunk: Buffer) => {
      output += chunk.toString();
      const end = output.indexOf("\n");
      if (end >= 0) resolve(output.slice(0, end).trim());
    });
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`${program} ended with ${code}`)));
  });
  return {
    url,
    stop: async () => {
      if (child.exitCode === null) child.kill("SIGTERM");
      await exited;
    },
  };
}

/** Starts the program that CMake names in ZUVO_FAKE_ACCOUNT_SERVICE on a free port. */
export async function startFakeAccountService(args: string[] = []): Promise<FakeAccountService> {
  const { url, stop } = await startPeerProgram(
    process.env.ZUVO_FAKE_ACCOUNT_SERVICE,
    "ZUVO_FAKE_ACCOUNT_SERVICE",
    args,
  );
  const control = async <T>(command: string, body: unknown = {}): Promise<T> => {
    const response = await fetch(`${url}/control/${command}`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify(body),
    });
    const answer = (await response.json()) as T & { error?: string };
    if (!response.ok) throw new Error(`control ${command}: ${answer.error}`);
    return answer;
  };
  return {
    url,
    settings: { websiteUrl: url, geoipEndpoint: `${url}/geoip` },
    control,
    requests: async () => (await control<{ requests: LoggedRequest[] }>("requests")).requests,
    stop,
  };
}

/**
 * Runs one fake account service for the test file that calls this at its top level:
 * started before the file's first test and stopped after its last (a test that needs a
 * fresh one sends the control command "reset"). The getter answers the running service.
 */
export function fakeAccountServiceForFile(args: string[] = []): () => FakeAccountService {
  let service: FakeAccountService | undefined;
  beforeAll(async () => {
    service = await startFakeAccountService(args);
  });
  afterAll(async () => {
    await service?.stop();
  });
  return () => {
    if (!service) throw new Error("the fake account service has not started");
    return service;
  };
}

/**
 * The exported page served and Chromium started for the test file that calls this at its
 * top level, both stopped after its last test.
 */
export function pageAndBrowserForFile(): () => { url: string; browser: Browser } {
  let server: Awaited<ReturnType<typeof startServer>> | undefined;
  let browser: Browser | undefined;
  beforeAll(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  return () => {
    if (!server || !browser) throw new Error("the page server and the browser have not started");
    return { url: server.url, browser };
  };
}

type FakeOnPage = {
  __ZUVO__: {
    calls: FakeCall[];
    failures: Record<string, string>;
    model: Record<string, unknown>;
    emit(event: string, payload: unknown): void;
  };
};

/** Every call the page made to the fake shell so far. */
export function shellCalls(page: OpenedPage): Promise<FakeCall[]> {
  return page.page.evaluate(() => (window as unknown as FakeOnPage).__ZUVO__.calls);
}

/** Emits an event of the fake shell to the page. */
export function emitShellEvent(page: OpenedPage, event: string, payload: unknown): Promise<void> {
  return page.page.evaluate(
    ([name, value]) => (window as unknown as FakeOnPage).__ZUVO__.emit(name as string, value),
    [event, payload] as const,
  );
}

/** Changes fields of the fake shell's model, as the native side's state changing. */
export function setShellModel(page: OpenedPage, change: Record<string, unknown>): Promise<void> {
  return page.page.evaluate(
    (fields) => void Object.assign((window as unknown as FakeOnPage).__ZUVO__.model, fields),
    change,
  );
}

/** Makes a command fail with the text from now on, or answer again with null. */
export function setShellFailure(page: OpenedPage, cmd: string, text: string | null): Promise<void> {
  return page.page.evaluate(
    ([name, failure]) => {
      const { failures } = (window as unknown as FakeOnPage).__ZUVO__;
      if (failure === null) delete failures[name as string];
      else failures[name as string] = failure;
    },
    [cmd, text] as const,
  );
}

/** Opens pages on the file's page server and browser (closed with the browser). */
export function pageSession() {
  const site = pageAndBrowserForFile();
  return {
    open(options: Parameters<typeof openPage>[2] = {}): Promise<OpenedPage> {
      const { url, browser } = site();
      return openPage(browser, url, options);
    },
  };
}

/** Runs tools/speedtest-server for the test file that calls this at its top level. */
export function speedtestServerForFile(args: string[] = []): () => PeerProgram {
  let peer: PeerProgram | undefined;
  beforeAll(async () => {
    peer = await startPeerProgram(process.env.ZUVO_SPEEDTEST_SERVER, "ZUVO_SPEEDTEST_SERVER", args);
  });
  afterAll(async () => {
    await peer?.stop();
  });
  return () => {
    if (!peer) throw new Error("the speed-test server has not started");
    return peer;
  };
}
