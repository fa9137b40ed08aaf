// What the native tray is told about the tunnel: the state word, a tooltip in
// the current language and the server. An error shortly after connecting began
// is still shown as connecting, so a retry does not flash the error colour.
import type { TrayConnectionState } from "@/shell/commands";
import type { ChosenEndpoints, VpnState } from "@/stores/VpnStore";

export const CONNECTING_GRACE_MS = 15_000;

export interface TrayTextSource {
  t(key: string): string;
  getCountryInfos(code: string): { name: string };
  getCityName(city: string): string;
}

export interface TrayPayload {
  state: TrayConnectionState;
  tooltip: string;
  server?: string;
}

/** Remembers when connecting began and keeps errors looking like connecting for 15 s. */
export class ConnectingGrace {
  private startedAt: number | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  showErrorAsConnecting = false;

  observe(state: string): void {
    if (state === "connecting") {
      if (this.startedAt !== null) return;
      this.startedAt = Date.now();
      this.showErrorAsConnecting = true;
      this.cancelTimer();
      this.timer = setTimeout(() => {
        this.timer = null;
        this.showErrorAsConnecting = false;
      }, CONNECTING_GRACE_MS);
    } else if (state === "connected" || state === "disconnected") {
      this.startedAt = null;
      this.showErrorAsConnecting = false;
      this.cancelTimer();
    }
  }

  /** An error shown as an error ends the connecting attempt. */
  forgetStart(): void {
    this.startedAt = null;
  }

  dispose(): void {
    this.cancelTimer();
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}

function serverText(endpoints: ChosenEndpoints | null): string | undefined {
  const server = endpoints?.server;
  if (!server) return undefined;
  // A chosen server always gets its line, even with an empty name.
  return server.ip ? server.ip : server.name;
}

export function trayPayload(
  state: VpnState | string,
  endpoints: ChosenEndpoints | null,
  grace: ConnectingGrace,
  texts: TrayTextSource,
): TrayPayload {
  const tip = (key: string) => `ZUVO - ${texts.t(`tray.${key}`)}`;
  const server = serverText(endpoints);
  const withServer = (payload: Omit<TrayPayload, "server">): TrayPayload =>
    server === undefined ? payload : { ...payload, server };

  switch (state) {
    case "connected": {
      const lines = [tip("connected")];
      const country = endpoints?.country?.name;
      const city = endpoints?.city?.name;
      if (country && city) {
        lines.push(`${texts.getCountryInfos(country).name}, ${texts.getCityName(city)}`);
      }
      if (server !== undefined) lines.push(`Server: ${server}`);
      return withServer({ state: "connected", tooltip: lines.join("\n") });
    }
    case "connecting":
      return withServer({ state: "connecting", tooltip: tip("connecting") });
    case "disconnecting":
      return { state: "connecting", tooltip: tip("disconnecting") };
    case "error":
      if (grace.showErrorAsConnecting) {
        return withServer({ state: "connecting", tooltip: tip("connecting") });
      }
      grace.forgetStart();
      return withServer({ state: "error", tooltip: tip("connectionError") });
    default:
      return withServer({ state: "disconnected", tooltip: tip("notConnected") });
  }
}
