import { logger } from "./logger";

/** The tunnel as the page sees it; "no-daemon" while the shell has no link to the VPN service. */
export type TunnelState =
  "connected" | "connecting" | "disconnecting" | "disconnected" | "error" | "no-daemon";

const FROM_SERVICE: Record<string, TunnelState> = {
  Connected: "connected",
  Connecting: "connecting",
  Handshaking: "connecting",
  Reconnecting: "connecting",
  Disconnecting: "disconnecting",
  Disconnected: "disconnected",
  Error: "error",
};

/** The VPN service's state text as a tunnel state; an unknown text counts as disconnected. */
export function mapConnectionState(serviceState: string): TunnelState {
  const state = Object.hasOwn(FROM_SERVICE, serviceState) ? FROM_SERVICE[serviceState] : undefined;
  if (state) return state;
  logger.warn(`Unknown connection state: "${serviceState}", treating as disconnected`);
  return "disconnected";
}
