// Pages booted inside the fake shell with the fake account service's server tree:
// the device key the fake daemon reports, the tree and WireGuard record it answers
// for that key, stored as the page keeps them, and helpers to read what the page did.
import type { FakeCall, FakeShellOptions } from "../src/testing/fakeShell";

import type { FakeAccountService, OpenedPage, PageSession } from "./harness";

export const DEVICE_KEY = "A".repeat(43) + "=";
export const LANGUAGES = ["de_DE", "en_US", "tr_TR"] as const;

interface ServerData {
  locations: unknown[];
  wireguard: { presharedKey: string } & Record<string, unknown>;
}

/** The server data the fake account service answers for the device's key. */
export async function serverData(service: FakeAccountService): Promise<ServerData> {
  const response = await fetch(`${service.url}/api/infos`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ reason: "seed", wireguard: { publicKey: DEVICE_KEY } }),
  });
  const { vpn } = (await response.json()) as { vpn: ServerData };
  return vpn;
}

export interface BootOptions {
  language?: string;
  /** The server data stored as from an earlier run; none leaves the page without servers. */
  data?: ServerData | null;
  model?: FakeShellOptions["model"];
  settings?: FakeShellOptions["settings"];
  colorScheme?: "light" | "dark";
}

export async function bootVpnPage(
  session: PageSession,
  service: FakeAccountService,
  options: BootOptions = {},
): Promise<OpenedPage> {
  const { language = "en_US", data = null, model = {}, settings = {}, colorScheme } = options;
  const storage: Record<string, string> = { "app.locale": language };
  const secrets: Record<string, string> = {};
  if (data) {
    const { presharedKey, ...wireguard } = data.wireguard;
    storage["vpn.data"] = JSON.stringify({ locations: data.locations, wireguard });
    secrets["vpn.presharedKey"] = presharedKey;
  }
  const page = await session.open({
    shell: {
      settings: { ...service.settings, ...settings },
      model: { publicKey: DEVICE_KEY, secrets, ...model },
    },
    storage,
    forwardHttp: true,
    colorScheme,
  });
  await page.page.getByTestId("screen-home").waitFor({ state: "attached" });
  return page;
}

export function calls(page: OpenedPage): Promise<FakeCall[]> {
  return page.page.evaluate(
    () => (window as unknown as { __ZUVO__: { calls: FakeCall[] } }).__ZUVO__.calls,
  );
}

export async function commandsCalled(page: OpenedPage, ...names: string[]): Promise<string[]> {
  return (await calls(page)).map((c) => c.cmd).filter((cmd) => names.includes(cmd));
}

/** The VPN store's settings changes so far, as "reason {change}" from its log lines. */
export function settingsUpdates(page: OpenedPage): string[] {
  return page.console.flatMap((line) => {
    const match = /Update settings \(([^)]*)\): (.*)$/.exec(line);
    return match ? [`${match[1]} ${match[2]}`] : [];
  });
}

/** A click in the middle of the big switch, where a user clicks it. */
export async function clickSwitch(page: OpenedPage): Promise<void> {
  const box = await page.page.getByTestId("main-button").boundingBox();
  if (!box) throw new Error("the big switch is not on the page");
  await page.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

/** The state the page last reported to the tray. */
export async function trayState(page: OpenedPage): Promise<string | undefined> {
  const reports = (await calls(page)).filter((c) => c.cmd === "set_tray_connection_state");
  return reports.at(-1)?.args.state as string | undefined;
}
