import { describe, expect, it } from "vitest";

import { mapConnectionState } from "./tunnelState";

describe("mapConnectionState", () => {
  it.each([
    ["Connected", "connected"],
    ["Connecting", "connecting"],
    ["Handshaking", "connecting"],
    ["Reconnecting", "connecting"],
    ["Disconnecting", "disconnecting"],
    ["Disconnected", "disconnected"],
    ["Error", "error"],
  ])("%s is %s", (service, tunnel) => {
    expect(mapConnectionState(service)).toBe(tunnel);
    expect(console.warn).not.toHaveBeenCalled();
  });

  it.each(["connected", "Paused", "toString", ""])(
    "an unknown text %j is disconnected, with a warning",
    (text) => {
      expect(mapConnectionState(text)).toBe("disconnected");
      expect(console.warn).toHaveBeenCalledWith(
        expect.stringContaining(`Unknown connection state: "${text}", treating as disconnected`),
      );
    },
  );
});
