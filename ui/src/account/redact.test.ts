import { describe, expect, it } from "vitest";
import { z } from "zod";

import { redactError, redactText, redactValues, secretValuesOf } from "./redact";

describe("redactText", () => {
  it.each([
    ['{"token":"abc"}', '{"token":"[redacted]"}'],
    ['{"a":{"password" : "p\\"w"},"b":1}', '{"a":{"password" : "[redacted]"},"b":1}'],
    [
      '{"current_password":"x","new_password":"y"}',
      '{"current_password":"[redacted]","new_password":"[redacted]"}',
    ],
    ['{"wireguard":{"presharedKey":"k="}}', '{"wireguard":{"presharedKey":"[redacted]"}}'],
    [
      '{"user":{"login":"123456789012","email":"a@b.c"}}',
      '{"user":{"login":"[redacted]","email":"a@b.c"}}',
    ],
    ["authorization: Bearer tok123", "authorization: Bearer [redacted]"],
    ['{"reason":"init","token":null}', '{"reason":"init","token":null}'],
    ["plain text", "plain text"],
  ])("%s", (text, redacted) => {
    expect(redactText(text)).toBe(redacted);
  });

  it("redacts a failure's message", () => {
    expect(redactError(new TypeError('bad {"token":"t"}'))).toBe(
      'TypeError: bad {"token":"[redacted]"}',
    );
  });
});

describe("redactValues", () => {
  it.each([
    [
      "AB12",
      "failed to open http://h/products?code=AB12: no handler",
      "failed to open http://h/products?code=[redacted]: no handler",
    ],
    ["A+B/C", "could not open A+B/C", "could not open [redacted]"],
    ["A+B/C", "failed: http://h/?code=A%2BB%2FC", "failed: http://h/?code=[redacted]"],
    ["AB12", '{"code":"other"} AB12', '{"code":"[redacted]"} [redacted]'],
    ['p"w\\1', '{"error":"wrong p\\"w\\\\1"}', '{"error":"wrong [redacted]"}'],
    ["AB12", "nothing of it", "nothing of it"],
  ])("%s in %s", (secret, text, redacted) => {
    expect(redactValues(text, [secret])).toBe(redacted);
  });
});

describe("redactError of a validation failure", () => {
  const failure = (schema: z.ZodType, value: unknown) => {
    const result = schema.safeParse(value);
    if (result.success) throw new Error("it validated");
    return result.error;
  };

  it("keeps each issue's own code, which names what was wrong", () => {
    const line = redactError(failure(z.object({ token: z.string() }), {}));
    expect(line).toMatch(/^ZodError: \[/);
    expect(line).toContain('"code":"invalid_type"');
    expect(line).toContain('"path":["token"]');
    expect(line).not.toContain("[redacted]");
  });

  it("keeps the codes of a union's branches", () => {
    const line = redactError(failure(z.union([z.string(), z.number()]), true));
    expect(line).toContain('"code":"invalid_union"');
    expect(line.match(/"code":"invalid_type"/g)).toHaveLength(2);
  });

  it("still blanks out a credential an issue quotes, and a bearer in its message", () => {
    const quoted = new z.ZodError([
      {
        code: "custom",
        path: [],
        message: "refused Bearer tok-secret",
        input: { code: "connect-secret", token: "sess-secret", login: "123456789012" },
      },
    ]);
    const line = redactError(quoted);
    expect(line).toContain('"code":"custom"');
    for (const secret of ["tok-secret", "connect-secret", "sess-secret", "123456789012"]) {
      expect(line).not.toContain(secret);
    }
  });
});

describe("secretValuesOf", () => {
  it.each<[string, unknown, string[]]>([
    ["a sign-in", { email: "a@b.example", password: "pw" }, ["pw"]],
    ["a password change", { current_password: "old", new_password: "new" }, ["old", "new"]],
    ["a reset", { token: "reset-token", password: "pw" }, ["reset-token", "pw"]],
    ["a connect code", { code: "AB12" }, ["AB12"]],
    ["a refresh", { reason: "init", wireguard: { publicKey: "k=" } }, []],
    ["a member that is no text", { token: null, code: 7 }, []],
  ])("%s", (_name, body, secrets) => {
    expect(secretValuesOf(body)).toEqual(secrets);
  });
});
