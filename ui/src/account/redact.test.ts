import { describe, expect, it } from "vitest";

import { redactError, redactText } from "./redact";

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
