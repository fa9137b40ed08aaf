// The account and premium screens as the tests open them: a page of a device of its own
// at a route, against tools/fake-account-service through the fake bridge's HTTP
// forwarding, the accounts the service is to know, and the screens' elements.
import { randomBytes } from "node:crypto";

import type { FakeCall } from "../src/testing/fakeShell";

import type {
  FakeAccountService,
  LoggedRequest,
  OpenedPage,
  PageOptions,
  PageSession,
} from "./harness";
import { saveScreenshot, settled } from "./screenshots";

export const LANGUAGES = ["de_DE", "en_US", "tr_TR"] as const;

export const ROUTES = {
  account: "(tabs)/(account)",
  login: "(tabs)/(account)/login",
  resetPassword: "(tabs)/(account)/reset-password",
  premium: "(tabs)/(home)/premium",
  locked: "(locked)",
} as const;

/** A WireGuard public key: 32 random bytes in base64. */
export function publicKey(): string {
  return randomBytes(32).toString("base64");
}

let serial = 0;

export function uniqueEmail(name: string): string {
  serial += 1;
  return `${name}.${process.pid}.${serial}@example.com`;
}

export interface Device {
  /** The key the fake VPN service reports; without one the device registers no guest. */
  publicKey?: string;
  /** A session the device already holds in protected storage. */
  token?: string;
  language?: string;
  /** The page's fake timers, as the page session takes them. */
  clock?: PageOptions["clock"];
}

/** Pages and accounts of the test file's page session and fake account service. */
export function accountPages(session: PageSession, service: () => FakeAccountService) {
  /** Opens the page as a device of its own at `route`. */
  function open(route: string, device: Device = {}): Promise<OpenedPage> {
    return session.open({
      path: route,
      forwardHttp: true,
      clock: device.clock,
      shell: {
        settings: service().settings,
        model: {
          publicKey: device.publicKey ?? "",
          secrets: device.token ? { "user.token": device.token } : {},
        },
      },
      storage: { "app.locale": device.language ?? "en_US" },
    });
  }

  /** Opens the premium screen as a device of its own, once its Get Premium button shows. */
  async function openPremium(device: Device = {}): Promise<OpenedPage> {
    const page = await open(ROUTES.premium, device);
    await shown(page, "premium-get");
    return page;
  }

  /** Sends one request to the service's API as the page would, answering its JSON. */
  async function api<T = Record<string, unknown>>(
    route: string,
    body: unknown,
    token?: string,
  ): Promise<T> {
    const headers: Record<string, string> = { "content-type": "application/json" };
    if (token) headers.authorization = `Bearer ${token}`;
    const response = await fetch(`${service().url}/api${route}`, {
      method: "POST",
      headers,
      body: JSON.stringify(body),
    });
    const answer = (await response.json()) as T;
    if (!response.ok) throw new Error(`${route}: ${JSON.stringify(answer)}`);
    return answer;
  }

  /** A new e-mail account and a session of it. */
  async function emailAccount(name: string, premium = false) {
    const email = uniqueEmail(name);
    const password = "password1";
    await service().control("account", { email, password, premium });
    const { token } = await api<{ token: string }>("/auth/login", { email, password });
    return { email, password, token };
  }

  /** A new guest account, as a registered device makes one: its login code and session. */
  async function guestAccount() {
    const { token } = await api<{ token: string }>("/devices/register", {
      platform: "windows",
      publicKey: publicKey(),
      name: "test-device",
    });
    const info = await api<{ user: { login: string } }>("/infos", { reason: "test" }, token);
    return { login: info.user.login, token };
  }

  /** The paths of the service's requests after the first `since`. */
  async function paths(since = 0): Promise<string[]> {
    return (await service().requests()).slice(since).map((r) => r.path);
  }

  async function requestCount(): Promise<number> {
    return (await service().requests()).length;
  }

  /** The service's requests after the first `since`. */
  async function requestsSince(since: number): Promise<LoggedRequest[]> {
    return (await service().requests()).slice(since);
  }

  /** The connect code the service made last. */
  async function lastCode(): Promise<string> {
    const { codes } = await service().control<{ codes: { code: string }[] }>("connect-codes");
    return codes.at(-1)!.code;
  }

  return {
    open,
    openPremium,
    api,
    emailAccount,
    guestAccount,
    paths,
    requestCount,
    requestsSince,
    lastCode,
  };
}

export function calls(page: OpenedPage): Promise<FakeCall[]> {
  return page.page.evaluate(
    () => (window as unknown as { __ZUVO__: { calls: FakeCall[] } }).__ZUVO__.calls,
  );
}

/** The toasts' text on one line. */
export async function toasts(page: OpenedPage): Promise<string> {
  return (await page.page.getByTestId("toast-stack").innerText()).replace(/\s+/g, " ");
}

/** The element of the screen on top: screens further down the stack stay in the page, hidden. */
export function visible(page: OpenedPage, testID: string) {
  return page.page.getByTestId(testID).filter({ visible: true });
}

export async function type(page: OpenedPage, testID: string, text: string): Promise<void> {
  await visible(page, testID).fill(text);
}

export async function press(page: OpenedPage, testID: string): Promise<void> {
  await visible(page, testID).click();
}

export function text(page: OpenedPage, testID: string): Promise<string> {
  return visible(page, testID).innerText();
}

export async function shown(page: OpenedPage, testID: string): Promise<void> {
  try {
    await visible(page, testID).first().waitFor();
  } catch (error) {
    // What the page said is what tells why the screen never came.
    const said = page.console.slice(-15).join("\n");
    throw new Error(`${String(error)}\nThe page's last messages:\n${said}`);
  }
}

export function count(page: OpenedPage, testID: string): Promise<number> {
  return visible(page, testID).count();
}

/** Asks for a connect code on the premium screen and waits for its panel. */
export async function takeCode(page: OpenedPage): Promise<void> {
  await press(page, "premium-get");
  await shown(page, "connect-code-panel");
}

/** Tells the page that the network is back. */
export function online(page: OpenedPage): Promise<boolean> {
  return page.page.evaluate(() => window.dispatchEvent(new Event("online")));
}

/** Matches the service's log line of a request to `path` below its API. */
export function toApi(path: string) {
  return (request: LoggedRequest) => request.path === `/api${path}`;
}

export async function signInWithEmail(page: OpenedPage, email: string, password: string) {
  await shown(page, "login-identifier");
  await type(page, "login-identifier", email);
  await type(page, "login-password", password);
  await press(page, "login-submit");
}

/** A picture of the screen once `testID`'s element has come to rest from its fade-in. */
export async function screenshot(
  page: OpenedPage,
  testID: string,
  name: string,
  language = "en_US",
): Promise<void> {
  await settled(visible(page, testID).first());
  await saveScreenshot(page.page, `${name}.${language}`);
}
