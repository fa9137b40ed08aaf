import { describe, expect, it } from "vitest";

import { withFakeShell } from "@/testing/window";

import { GeoIPStore } from "./GeoIPStore";

const URL = "http://127.0.0.1:47801/geoip";
const HERE = { ip: "203.0.113.9", country: "DE", city: "Frankfurt", isp: "Example", extra: 1 };

function setup() {
  const fake = withFakeShell({ settings: { geoipEndpoint: URL } });
  const answer = (status: number, body: unknown) =>
    (fake.model.http[URL] = {
      status,
      body: typeof body === "string" ? body : JSON.stringify(body),
    });
  return { fake, answer, store: new GeoIPStore() };
}

describe("GeoIPStore", () => {
  it("asks with a closing connection and keeps the four fields", async () => {
    const { fake, answer, store } = setup();
    answer(200, HERE);
    const running = store.update();
    expect(store.loading).toBe(true);
    await running;
    expect(store.loading).toBe(false);
    expect(store.location).toEqual({
      ip: "203.0.113.9",
      country: "DE",
      city: "Frankfurt",
      isp: "Example",
    });
    expect(fake.callsTo("plugin:http|fetch")[0].args).toMatchObject({
      url: URL,
      method: "GET",
      headers: [["connection", "close"]],
    });
  });

  it.each([
    ["a status 500", 500, HERE],
    ["an answer without ip", 200, { country: "DE" }],
    ["an answer that is not JSON", 200, "<html>"],
  ])("%s keeps the location unforced and clears it forced", async (_name, status, body) => {
    const { answer, store } = setup();
    answer(200, HERE);
    await store.update();
    answer(status, body);
    await store.update();
    expect(store.location?.ip).toBe(HERE.ip);
    await store.update(true);
    expect(store.location).toBeNull();
    expect(store.loading).toBe(false);
  });

  it("drops the answer of a lookup started before a reset", async () => {
    const { answer, store } = setup();
    answer(200, HERE);
    const early = store.update(true);
    store.reset();
    expect(store.loading).toBe(false);
    await early;
    expect(store.location).toBeNull();
    expect(store.loading).toBe(false);
    expect(store.generation).toBe(1);
  });

  it("a transport failure logs a warning", async () => {
    const { fake, store } = setup();
    fake.failures["plugin:http|fetch"] = "error sending request";
    await store.update();
    expect(console.warn).toHaveBeenCalledWith("Failed getting IP location: error sending request");
  });
});
