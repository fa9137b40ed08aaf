import { describe, expect, it } from "vitest";

import { withFakeShell } from "@/testing/window";
import { AppStorage, StorageKeys } from "@/utils/AppStorage";

import { buildSpeedtestConfig, providerEntries, savePreferredProvider } from "./providers";

const BASES = {
  Cloudflare: "http://127.0.0.1:1",
  OVH: "http://127.0.0.1:2",
  Linode: "https://linode.test",
};

const names = () => buildSpeedtestConfig().providers.map((p) => p.name);

describe("the speed-test configuration", () => {
  it("puts each provider's fixed paths on the host the build names", () => {
    withFakeShell({ settings: { speedtestProviders: BASES } });
    expect(buildSpeedtestConfig()).toEqual({
      providers: [
        {
          name: "Cloudflare",
          ping_url: "http://127.0.0.1:1/__down?bytes=0",
          download_urls: [{ bytes: 0, url: "http://127.0.0.1:1/__down?bytes=10000000000" }],
          upload_url: "http://127.0.0.1:1/__up",
        },
        {
          name: "OVH",
          ping_url: "http://127.0.0.1:2/files/1Kb.dat",
          download_urls: [{ bytes: 0, url: "http://127.0.0.1:2/files/10Gb.dat" }],
          upload_url: null,
        },
        {
          name: "Linode",
          ping_url: "https://linode.test/100MB-frankfurt.bin",
          download_urls: [{ bytes: 0, url: "https://linode.test/1GB-frankfurt.bin" }],
          upload_url: null,
        },
      ],
      ping_count: 3,
      ping_timeout_ms: 5000,
      download_timeout_ms: 8000,
      upload_timeout_ms: 8000,
      min_test_duration_secs: 5,
      progress_interval_ms: 100,
    });
    expect(providerEntries().map((p) => [p.supportsUpload, p.uploadUrl])).toEqual([
      [true, "http://127.0.0.1:1/__up"],
      [false, ""],
      [false, ""],
    ]);
  });

  it.each([
    [null, ["Cloudflare", "OVH", "Linode"]],
    ["OVH", ["OVH", "Cloudflare", "Linode"]],
    ["Linode", ["Linode", "Cloudflare", "OVH"]],
    ["Cloudflare", ["Cloudflare", "OVH", "Linode"]],
    ["Nowhere", ["Cloudflare", "OVH", "Linode"]],
  ])("with %j preferred the order is %j", (preferred, order) => {
    if (preferred) savePreferredProvider(preferred);
    expect(AppStorage.getString(StorageKeys.speedtestPreferredProvider, null)).toBe(preferred);
    expect(names()).toEqual(order);
  });

  it("keeps the default order when storage cannot be read", () => {
    localStorage.getItem = () => {
      throw new Error("storage is gone");
    };
    expect(names()).toEqual(["Cloudflare", "OVH", "Linode"]);
  });
});
