import { describe, expect, it } from "vitest";

import { installFakeShell } from "@/testing/fakeShell";

import { AppSettings, shellSettings } from "./AppSettings";

describe("AppSettings", () => {
  it("takes the addresses the shell handed over, the account service below the website", () => {
    installFakeShell(window, {
      settings: { websiteUrl: "http://127.0.0.1:47801", geoipEndpoint: "http://127.0.0.1:1/geo" },
    });
    expect(AppSettings.websiteUrl).toBe("http://127.0.0.1:47801");
    expect(AppSettings.apiEndpoint).toBe("http://127.0.0.1:47801/api");
    expect(AppSettings.geoipEndpoint).toBe("http://127.0.0.1:1/geo");
    expect(shellSettings().serverPingPort).toBe(22);
  });

  it("names no address outside the shell", () => {
    expect(AppSettings.websiteUrl).toBe("");
    expect(shellSettings().speedtestProviders).toEqual({});
    expect(shellSettings().silentUpdateIntervalMs).toBe(1_800_000);
  });
});
