import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { VpnLocation } from "@/account/schemas";
import { I18nStore } from "@/stores/I18nStore";
import type { ChosenEndpoints } from "@/stores/VpnStore";

import { ConnectingGrace, trayPayload } from "./trayState";

const texts = new I18nStore();

const node = (type: VpnLocation["type"], id: string, name: string, ip?: string): VpnLocation => ({
  type,
  id,
  name,
  free: true,
  ...(ip === undefined ? {} : { ip }),
  children: [],
});
const chosen = (nodes: Pick<ChosenEndpoints, "country" | "city" | "server">): ChosenEndpoints => ({
  id: null,
  label: "",
  flag: nodes.country.name,
  ping: 0,
  ...nodes,
});

const full = chosen({
  country: node("country", "de", "DE"),
  city: node("city", "de-fra", "Frankfurt"),
  server: node("server", "s1", "de-fra-01", "10.1.2.3"),
});
const serverOnly = chosen({
  country: node("country", "at", "AT"),
  server: node("server", "s2", "at-vie-01", ""),
});

beforeEach(() => {
  vi.useFakeTimers();
  texts.setLanguage("en_US");
});
afterEach(() => vi.useRealTimers());

describe("tray state mapping", () => {
  it.each([
    [
      "connected",
      "full",
      full,
      {
        state: "connected",
        tooltip: "ZUVO - Connected\nGermany, Frankfurt\nServer: 10.1.2.3",
        server: "10.1.2.3",
      },
    ],
    [
      "connected",
      "server only",
      serverOnly,
      { state: "connected", tooltip: "ZUVO - Connected\nServer: at-vie-01", server: "at-vie-01" },
    ],
    [
      "connected",
      "a nameless server",
      { ...serverOnly, server: node("server", "s3", "", "") },
      { state: "connected", tooltip: "ZUVO - Connected\nServer: ", server: "" },
    ],
    ["connected", "nothing", null, { state: "connected", tooltip: "ZUVO - Connected" }],
    [
      "connecting",
      "full",
      full,
      { state: "connecting", tooltip: "ZUVO - Connecting...", server: "10.1.2.3" },
    ],
    ["disconnecting", "full", full, { state: "connecting", tooltip: "ZUVO - Disconnecting..." }],
    [
      "disconnected",
      "full",
      full,
      { state: "disconnected", tooltip: "ZUVO - Not connected", server: "10.1.2.3" },
    ],
    ["no-daemon", "nothing", null, { state: "disconnected", tooltip: "ZUVO - Not connected" }],
    [
      "error",
      "full",
      full,
      { state: "error", tooltip: "ZUVO - Connection error", server: "10.1.2.3" },
    ],
  ] as const)("%s with %s chosen", (state, _label, endpoints, expected) => {
    const grace = new ConnectingGrace();
    expect(trayPayload(state, endpoints, grace, texts)).toEqual(expected);
  });

  it("speaks the current language", () => {
    texts.setLanguage("tr_TR");
    const payload = trayPayload("connected", full, new ConnectingGrace(), texts);
    expect(payload.tooltip).toBe("ZUVO - Bağlandı\nAlmanya, Frankfurt\nServer: 10.1.2.3");
  });

  it("shows an error as connecting for 15 s after connecting began", () => {
    const grace = new ConnectingGrace();
    grace.observe("connecting");
    vi.advanceTimersByTime(10_000);
    grace.observe("error");
    expect(trayPayload("error", null, grace, texts).state).toBe("connecting");
    vi.advanceTimersByTime(4_999);
    expect(trayPayload("error", null, grace, texts).state).toBe("connecting");
    vi.advanceTimersByTime(1);
    expect(trayPayload("error", null, grace, texts).state).toBe("error");
  });

  it("a second connecting inside the period does not extend it", () => {
    const grace = new ConnectingGrace();
    grace.observe("connecting");
    vi.advanceTimersByTime(10_000);
    grace.observe("connecting");
    vi.advanceTimersByTime(5_000);
    expect(grace.showErrorAsConnecting).toBe(false);
  });

  it("after an error is shown, the next connecting starts a new period", () => {
    const grace = new ConnectingGrace();
    grace.observe("connecting");
    vi.advanceTimersByTime(15_000);
    grace.observe("error");
    expect(trayPayload("error", null, grace, texts).state).toBe("error");
    grace.observe("connecting");
    vi.advanceTimersByTime(14_000);
    grace.observe("error");
    expect(trayPayload("error", null, grace, texts).state).toBe("connecting");
  });

  it("connected or disconnected ends the period at once", () => {
    for (const end of ["connected", "disconnected"]) {
      const grace = new ConnectingGrace();
      grace.observe("connecting");
      grace.observe(end);
      expect(trayPayload("error", null, grace, texts).state).toBe("error");
      expect(vi.getTimerCount()).toBe(0);
    }
  });
});
