import { describe, expect, it } from "vitest";

import { gaugeValue, stepNeedle, targetAngle } from "./needle";
import { convertNativeProgress, IDLE_PROGRESS } from "./progress";
import { traceAddress } from "./publicAddress";

describe("convertNativeProgress", () => {
  it("maps the native figures and leaves absent keys out", () => {
    expect(
      convertNativeProgress({ phase: "download", ping_ms: 12, download_mbps: 85, provider: "OVH" }),
    ).toEqual({ phase: "download", ping: 12, download: 85, upload: null, provider: "OVH" });
    expect(
      convertNativeProgress({
        phase: "error",
        error: "All speedtest servers unreachable",
        retrying: true,
      }),
    ).toEqual({
      phase: "error",
      ping: null,
      download: null,
      upload: null,
      error: "All speedtest servers unreachable",
      retrying: true,
    });
  });

  it("reads an event without a phase as idle", () => {
    expect(convertNativeProgress({ upload_mbps: 3 })).toEqual({ ...IDLE_PROGRESS, upload: 3 });
  });
});

describe("the needle", () => {
  const at = (phase: string, figures: object = {}) => ({ ...IDLE_PROGRESS, phase, ...figures });

  it.each([
    [at("idle"), 135],
    [at("done", { download: 50 }), 135],
    [at("error"), 135],
    [at("download", { download: 50 }), 270],
    [at("download", { download: 250 }), 405],
    [at("download"), 135],
    [at("upload", { download: 90, upload: 10 }), 162],
  ] as const)("points %o to %d degrees", (progress, angle) => {
    expect(targetAngle(progress as never, 0)).toBeCloseTo(angle);
  });

  it("swings between 10 % and 45 % of the dial while pinging", () => {
    const ping = at("ping") as never;
    expect(targetAngle(ping, 0)).toBeCloseTo(135 + 270 * 0.275);
    expect(targetAngle(ping, Math.PI / 10)).toBeCloseTo(135 + 270 * 0.45);
    expect(targetAngle(ping, (3 * Math.PI) / 10)).toBeCloseTo(135 + 270 * 0.1);
  });

  it("moves 15 % of the way each frame and snaps within half a degree", () => {
    expect(stepNeedle(135, 235)).toBeCloseTo(150);
    expect(stepNeedle(234.6, 235)).toBe(235);
    expect(stepNeedle(300, 135)).toBeCloseTo(275.25);
  });

  it("shows the running phase's figure in its centre", () => {
    const figures = { ping: 9, download: 80, upload: 20 };
    expect(
      ["ping", "download", "upload", "done"].map((p) => gaugeValue(at(p, figures) as never)),
    ).toEqual([9, 80, 20, null]);
  });
});

describe("traceAddress", () => {
  it.each([
    ["fl=1\nh=example\nip=203.0.113.7\nts=1\n", "203.0.113.7"],
    ["ip=2001:db8::1\r\nts=1", "2001:db8::1"],
    ["ip=198.51.100.2", "198.51.100.2"],
    ["h=x\nip=\n", null],
    ["<html>not found</html>", null],
  ])("reads %j as %j", (body, address) => {
    expect(traceAddress(body)).toBe(address);
  });
});
