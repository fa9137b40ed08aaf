// Log lines about account requests may quote what the service answered. Session and
// reset tokens, passwords, login and connect codes and WireGuard keys are credentials:
// their values are blanked out before any of that text reaches a log line.
import { ZodError } from "zod";

/** Members of the service's records whose values are credentials ("code": a connect code). */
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

const secretKeys = new Set(SECRET_KEYS);
const secretMember = new RegExp(
  `"(${SECRET_KEYS.join("|")})"(\\s*:\\s*)"(?:[^"\\\\]|\\\\.)*"`,
  "g",
);
const bearer = /Bearer\s+[^\s"',;]+/gi;

function redactBearers(text: string): string {
  return text.replace(bearer, `Bearer ${REDACTED}`);
}

/** `text` with the value of every secret JSON member and every bearer token blanked out. */
export function redactText(text: string): string {
  return redactBearers(
    text.replace(
      secretMember,
      (_match, key: string, colon: string) => `"${key}"${colon}"${REDACTED}"`,
    ),
  );
}

/**
 * `text` redacted, and with every occurrence of each of `values`, as given or URL-encoded,
 * blanked out: for texts that may quote a secret anywhere, such as an address holding it.
 */
export function redactValues(text: string, values: readonly string[]): string {
  let blanked = text;
  for (const value of values.filter((v) => v !== "")) {
    for (const form of new Set([encodeURIComponent(value), value])) {
      blanked = blanked.replaceAll(form, REDACTED);
    }
  }
  return redactText(blanked);
}

/** A copy of a JSON value with the text of every secret member blanked out. */
function redactValue(value: unknown, keep: (key: string) => boolean = () => false): unknown {
  if (Array.isArray(value)) return value.map((item) => redactValue(item));
  if (value === null || typeof value !== "object") return value;
  return Object.fromEntries(
    Object.entries(value).map(([key, member]) => [
      key,
      secretKeys.has(key) && typeof member === "string" && !keep(key)
        ? REDACTED
        : redactValue(member),
    ]),
  );
}

/**
 * A validator's issues: the issue's own `code` names what was wrong ("invalid_type") and
 * stays; a credential quoted anywhere inside is blanked out like any other.
 */
function redactIssues(issues: readonly unknown[]): unknown[] {
  return issues.map((issue) => {
    if (issue === null || typeof issue !== "object") return issue;
    const { errors, ...rest } = issue as { errors?: unknown };
    const redacted = redactValue(rest, (key) => key === "code") as Record<string, unknown>;
    // A union's issue holds the issues of each of its branches.
    if (Array.isArray(errors)) {
      redacted.errors = errors.map((branch) =>
        Array.isArray(branch) ? redactIssues(branch) : redactValue(branch),
      );
    }
    return redacted;
  });
}

/** A huge invalid answer has as many issues; the first ones tell what went wrong. */
const ISSUES_SHOWN = 20;

/** A failure as one line of text, redacted like an answer. */
export function redactError(error: unknown): string {
  if (error instanceof ZodError) {
    const { issues } = error;
    const shown = JSON.stringify(redactIssues(issues.slice(0, ISSUES_SHOWN)));
    const count = issues.length > ISSUES_SHOWN ? ` (${issues.length} issues)` : "";
    return redactBearers(`${error.name}${count}: ${shown}`);
  }
  if (error instanceof Error) return redactText(`${error.name}: ${error.message}`);
  return redactText(typeof error === "string" ? error : String(error));
}
