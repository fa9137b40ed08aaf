// Serves the exported page from 127.0.0.1 under the shell's content-security
// policy and opens it in Debian's Chromium with the fake shell injected first.
import { spawn, type ChildProcess } from "node:child_process";
import { createHash } from "node:crypto";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import path from "node:path";

import {
  chromium,
  type Browser,
  type BrowserContext,
  type CDPSession,
  type Page,
} from "playwright-core";
import ts from "typescript";
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";

import type {
  FakeCall,
  FakeHttpRequest,
  FakeHttpResponse,
  FakeShellOptions,
} from "../src/testing/fakeShell";

export const DIST = process.env.ZUVO_UI_DIST_DIR ?? path.resolve(import.meta.dirname, "../dist");

const POLICY =
  "default-src 'self' ota:; script-src 'self' ota:; style-src 'self' 'unsafe-inline' ota:; " +
  "img-src 'self' data: https: ota:; connect-src 'self' https: ipc: ota:; font-src 'self' data: ota:";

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
  return POLICY.replace("script-src 'self' ota:", `script-src 'self' ota: ${hashes.join(" ")}`);
}

export async function startServer(dist = DIST): Promise<{ url: string; close(): Promise<void> }> {
  const policy = pagePolicy(dist);
  const cache = new Map<string, Buffer>();
  const server: Server = createServer((req, res) => {
    const requested = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    if (requested === `/${BLANK}`) {
      res.writeHead(200, { "content-type": MIME[".html"], "content-security-policy": policy });
      res.end("<!doctype html><title>blank</title>");
      return;
    }
    let file = path.join(dist, path.normalize(requested));
    if (!file.startsWith(dist) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      file = path.join(dist, "index.html");
    }
    const type = MIME[path.extname(file)] ?? "application/octet-stream";
    const headers: Record<string, string> = { "content-type": type };
    if (type.startsWith("text/html")) headers["content-security-policy"] = policy;
    // The export does not change while the tests run: the bundle is fetched once per tab.
    else headers["cache-control"] = "max-age=3600, immutable";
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

/** What a test asks of the page it opens. */
export interface PageOptions {
  /** The fake shell's options; null opens the page as a plain browser would, without one. */
  shell?: FakeShellOptions | null;
  colorScheme?: "light" | "dark";
  /** Local storage items, put in place before each load of the page. */
  storage?: Record<string, string>;
  /** Sends the HTTP plugin's requests to the real (loopback) server they name. */
  forwardHttp?: boolean;
  /**
   * Fake timers in the page, installed before it loads (see Playwright's `page.clock`),
   * with the page's clock set to `time` (milliseconds since 1970) when given.
   */
  clock?: boolean | { time: number };
  /** The route to open, below the page's root ("" for the start). */
  path?: string;
}

export interface OpenedPage {
  page: Page;
  /** The page's console lines and errors since it was opened. */
  console: string[];
  /** The page's root address, "http://127.0.0.1:PORT/". */
  root: string;
  violations(): Promise<string[]>;
  /** Gives the page back; a page opened in a test is given back when the test ends. */
  close(): Promise<void>;
}

const VIEWPORT = { width: 450, height: 715 };
// A document of the page server's with no script, where a tab waits between two tests.
const BLANK = "__blank";

/** Collects the page's policy violations from its first script on. */
const VIOLATIONS_SCRIPT = `(function () {
  var seen = [];
  window.__cspViolations = seen;
  document.addEventListener("securitypolicyviolation", function (e) {
    seen.push(e.violatedDirective + " " + e.blockedURI);
  });
})();`;

function storageScript(items: Record<string, string>): string {
  return `(function (items) {
  for (var key in items) localStorage.setItem(key, items[key]);
})(${JSON.stringify(items)});`;
}

/**
 * A device of its own: a browser context with one tab, kept from test to test. Its
 * renderer, its cached bundle and the bundle's compiled code outlive a test, so that the
 * next test's page starts without fetching or compiling it again; its storage and its
 * scripts do not.
 */
class Tab {
  console: string[] = [];
  /** The scripts the current test's page gets before its own, by CDP identifier. */
  private scripts: string[] = [];
  /** Fake timers stay in a page for good: such a tab serves one test only. */
  clocked = false;

  private constructor(
    readonly context: BrowserContext,
    readonly page: Page,
    private readonly cdp: CDPSession,
  ) {
    page.on("console", (message) => this.console.push(`${message.type()}: ${message.text()}`));
    page.on("pageerror", (error) => this.console.push(`pageerror: ${error.message}`));
  }

  static async open(browser: Browser): Promise<Tab> {
    const context = await browser.newContext({ viewport: VIEWPORT, colorScheme: "dark" });
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    const page = await context.newPage();
    await page.exposeBinding(HTTP_FORWARDER, (_source, request: FakeHttpRequest) =>
      forwardHttp(request),
    );
    // Scripts for new documents take effect only in a session with the domain enabled.
    const cdp = await context.newCDPSession(page);
    await cdp.send("Page.enable");
    return new Tab(context, page, cdp);
  }

  async load(root: string, options: PageOptions): Promise<void> {
    this.console = [];
    await this.page.emulateMedia({ colorScheme: options.colorScheme ?? "dark" });
    const scripts = [VIOLATIONS_SCRIPT];
    if (options.storage) scripts.push(storageScript(options.storage));
    const shell = options.shell === undefined ? {} : options.shell;
    if (shell !== null) {
      scripts.push(
        fakeShellScript(options.forwardHttp ? { ...shell, httpForwarder: HTTP_FORWARDER } : shell),
      );
    }
    for (const source of scripts) {
      const { identifier } = await this.cdp.send("Page.addScriptToEvaluateOnNewDocument", {
        source,
      });
      this.scripts.push(identifier);
    }
    if (options.clock) {
      this.clocked = true;
      await this.page.clock.install(options.clock === true ? undefined : options.clock);
    }
    await this.page.goto(root + (options.path ?? ""));
  }

  /** Leaves the page for the blank document with empty storage, ready for the next test. */
  async reset(root: string): Promise<void> {
    for (const identifier of this.scripts.splice(0)) {
      await this.cdp.send("Page.removeScriptToEvaluateOnNewDocument", { identifier });
    }
    await this.page.goto(root + BLANK);
    await this.page.evaluate(() => {
      localStorage.clear();
      sessionStorage.clear();
    });
    this.console = [];
  }
}

/**
 * The exported page served and one Chromium started for the test file that calls this at
 * its top level, both stopped after its last test. Each `open` is a page of a device of its
 * own (empty storage, the fake shell as asked); a page opened in a test is given back when
 * the test ends, one opened in a `beforeAll` when it is closed or the file ends. Tabs given
 * back start the next page without loading the bundle again.
 */
export function pageSession() {
  let server: Awaited<ReturnType<typeof startServer>> | undefined;
  let browser: Browser | undefined;
  const idle: Tab[] = [];
  const busy = new Set<Tab>();
  // The tabs the running test opened; none between tests.
  let ofTest: Tab[] | null = null;

  const root = () => {
    if (!server) throw new Error("the page server has not started");
    return server.url;
  };

  async function giveBack(tab: Tab): Promise<void> {
    if (!busy.delete(tab)) return;
    try {
      if (tab.clocked) throw new Error("a tab with fake timers serves one test");
      await tab.reset(root());
      idle.push(tab);
    } catch {
      await tab.context.close().catch(() => {});
    }
  }

  beforeAll(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });
  beforeEach(() => {
    ofTest = [];
  });
  afterEach(async () => {
    const tabs = ofTest ?? [];
    ofTest = null;
    await Promise.all(tabs.map(giveBack));
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  return {
    async open(options: PageOptions = {}): Promise<OpenedPage> {
      if (!browser) throw new Error("the browser has not started");
      const tab = idle.pop() ?? (await Tab.open(browser));
      busy.add(tab);
      ofTest?.push(tab);
      await tab.load(root(), options);
      return {
        page: tab.page,
        get console() {
          return tab.console;
        },
        root: root(),
        violations: () =>
          tab.page.evaluate(
            () => (window as unknown as { __cspViolations: string[] }).__cspViolations,
          ),
        close: () => giveBack(tab),
      };
    },
  };
}

export type PageSession = ReturnType<typeof pageSession>;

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

type FakeOnPage = {
  __ZUVO__: {
    calls: FakeCall[];
    failures: Record<string, string>;
    model: Record<string, unknown>;
    emit(event: string, payload: unknown): void;
    release(cmd: string): void;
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

/** Lets the calls of a command that the fake shell holds (its `holds` option) answer. */
export function releaseShellCommand(page: OpenedPage, cmd: string): Promise<void> {
  return page.page.evaluate(
    (name) => (window as unknown as FakeOnPage).__ZUVO__.release(name),
    cmd,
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
