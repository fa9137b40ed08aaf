// The seven events the program emits to the page, with their payloads.
import { listen, type Unlisten } from "./bridge";
import type { UiConnectionStatus } from "./commands";

export interface DaemonConnectionPayload {
  connected: boolean;
  /** RFC 3339, UTC. */
  timestamp: string;
}

export type StatusSyncPayload = Pick<
  UiConnectionStatus,
  | "state"
  | "error"
  | "connected_at"
  | "endpoint"
  | "last_handshake"
  | "tx_bytes"
  | "rx_bytes"
  | "tx_bandwidth"
  | "rx_bandwidth"
>;

export interface Events {
  "vpn-daemon-connection": DaemonConnectionPayload;
  "vpn-status-sync": StatusSyncPayload;
  "speedtest-progress": Record<string, unknown>;
  "tray-navigate": string;
  "tray-toggle-vpn": null;
  "window-hidden": null;
  "ota-reload": unknown;
}

export type EventName = keyof Events;

export const EVENT_NAMES: readonly EventName[] = [
  "vpn-daemon-connection",
  "vpn-status-sync",
  "speedtest-progress",
  "tray-navigate",
  "tray-toggle-vpn",
  "window-hidden",
  "ota-reload",
];

export function onEvent<K extends EventName>(
  name: K,
  handler: (payload: Events[K]) => void,
): Unlisten {
  return listen<Events[K]>(name, handler);
}
