// Log lines about account requests may quote what the service answered. Session and
// reset tokens, passwords, login and connect codes and WireGuard keys are credentials:
// their values are blanked out before any of that text reaches a log line.

const SECRET_KEYS = [
  "token",
  "password",
  "current_password",
  "new_password",
  "presharedKey",
  "preshared_key",
  "privateKey",
  "private_key",
  "login",
  "code",
  "authorization",
];

export const REDACTED = "[redacted]";

const secretMember = new RegExp(
  `"(${SECRET_KEYS.join("|")})"(\\s*:\\s*)"(?:[^"\\\\]|\\\\.)*"`,
  "g",
);
const bearer = /Bearer\s+[^\s"',;]+/gi;

/** `text` with the value of every secret JSON member and every bearer token blanked out. */
export function redactText(text: string): string {
  return text
    .replace(secretMember, (_match, key: string, colon: string) => `"${key}"${colon}"${REDACTED}"`)
    .replace(bearer, `Bearer ${REDACTED}`);
}

/** A failure as one line of text, redacted like an answer. */
export function redactError(error: unknown): string {
  if (error instanceof Error) return redactText(`${error.name}: ${error.message}`);
  return redactText(typeof error === "string" ? error : String(error));
}
