// The harness's HTTP forwarding: the fake bridge hands the page's plugin requests to Node,
// which sends them to the fake account service program.
import { describe, expect, it } from "vitest";

import { fakeAccountServiceForFile, pageSession } from "./harness";

const service = fakeAccountServiceForFile();
const session = pageSession();

describe("HTTP forwarding to the fake account service", () => {
  it("answers the page's plugin fetch from the real program and refuses other hosts", async () => {
    const opened = await session.open({
      shell: { settings: service().settings },
      forwardHttp: true,
    });
    const answers = await opened.page.evaluate(async (base) => {
      const bridge = (
        window as unknown as { __ZUVO__: { invoke(c: string, a: object): Promise<unknown> } }
      ).__ZUVO__;
      const fetch = (url: string, body: string | null = null) =>
        bridge
          .invoke("plugin:http|fetch", {
            url,
            method: body === null ? "GET" : "POST",
            headers: [["Content-Type", "application/json"]],
            body,
            timeoutMs: 5000,
          })
          .catch((error: unknown) => `rejected: ${String(error)}`);
      return {
        lookup: await fetch(`${base}/geoip`),
        infos: await fetch(`${base}/api/infos`, '{"reason":"probe"}'),
        outside: await fetch("http://192.0.2.1/"),
      };
    }, service().url);
    expect(answers.lookup).toMatchObject({ status: 200 });
    expect(JSON.parse((answers.lookup as { body: string }).body)).toHaveProperty("ip");
    expect(answers.infos).toMatchObject({ status: 200 });
    expect(answers.outside).toMatch(/^rejected: .*loopback only/);
    expect(await service().requests()).toContainEqual({
      method: "POST",
      path: "/api/infos",
      token: false,
      reason: "probe",
    });
  });
});
