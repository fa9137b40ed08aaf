// The one state the connect switch, the tray and the screens show, from the
// tunnel's state and what the settings ask for.
import type { TunnelState } from "./tunnelState";
import { sameTunnel, type WireGuardConfig } from "./wireguardConfig";

export type VpnState = "connected" | "connecting" | "disconnecting" | "disconnected" | "error";

export interface VpnStateInputs {
  tunnel: TunnelState;
  enabled: boolean;
  activeConfig: WireGuardConfig | null;
  wantedConfig: WireGuardConfig | null;
  hasKeypair: boolean;
}

export function deriveVpnState(inputs: VpnStateInputs): VpnState {
  const { tunnel, enabled, activeConfig, wantedConfig, hasKeypair } = inputs;
  if (tunnel === "no-daemon") return enabled ? "connecting" : "disconnected";
  if ((tunnel === "error" || tunnel === "connecting") && !enabled) return "disconnected";
  if (tunnel === "connected") {
    const wanted = enabled && (activeConfig === null || sameTunnel(activeConfig, wantedConfig));
    return wanted ? "connected" : "disconnecting";
  }
  if ((tunnel === "disconnected" || tunnel === "error") && enabled && activeConfig !== null) {
    return "connecting";
  }
  if (tunnel === "disconnected" && enabled && !hasKeypair) return "connecting";
  return tunnel;
}

/** Errors that name the tunnel device are shown at once, even while a connection starts. */
export function isFatalError(text: string): boolean {
  const lower = text.toLowerCase();
  return lower.includes("tun") || lower.includes("wintun") || lower.includes("interface");
}
