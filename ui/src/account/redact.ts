// Log lines may quote what a service answered. Session and reset tokens, passwords, login
// and connect codes and WireGuard keys are credentials: their values are blanked out
// before any of that text reaches a log line, as members of a record and, where the page
// knows them, wherever they stand.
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

/** `text` with every occurrence of each of `values`, as given, URL-encoded or in JSON, blanked out. */
function blankValues(text: string, values: readonly string[]): string {
  let blanked = text;
  for (const value of values.filter((v) => v !== "")) {
    const forms = new Set([encodeURIComponent(value), JSON.stringify(value).slice(1, -1), value]);
    for (const form of forms) blanked = blanked.replaceAll(form, REDACTED);
  }
  return blanked;
}

/**
 * `text` redacted, and with every occurrence of each of `values` (as given, URL-encoded or
 * in JSON) blanked out: for texts that may quote a secret anywhere, such as an address.
 */
export function redactValues(text: string, values: readonly string[]): string {
  return redactText(blankValues(text, values));
}

/** The text of every secret member of a request's record, such as the password it sends. */
export function secretValuesOf(value: unknown): string[] {
  if (Array.isArray(value)) return value.flatMap(secretValuesOf);
  if (value === null || typeof value !== "object") return [];
  return Object.entries(value).flatMap(([key, member]) =>
    secretKeys.has(key) && typeof member === "string" ? [member] : secretValuesOf(member),
  );
}

/** How deep a record is copied; what lies below is left out. */
const COPY_DEPTH = 10;

function isRecord(value: object): boolean {
  const prototype = Object.getPrototypeOf(value) as unknown;
  return Array.isArray(value) || prototype === Object.prototype || prototype === null;
}

/**
 * A copy of a record (a plain object or an array) with the text of every secret member
 * blanked out, and `leaf` applied to every other value in it; `keep` names the members
 * of the record itself that stay. A record met again, or nested too deeply, is left out.
 */
export function redactRecord(
  value: unknown,
  leaf: (value: unknown) => unknown = (v) => v,
  keep: (key: string) => boolean = () => false,
  depth = 0,
  seen = new Set<object>(),
): unknown {
  if (value === null || typeof value !== "object" || !isRecord(value)) return leaf(value);
  if (seen.has(value) || depth >= COPY_DEPTH) return "[…]";
  seen.add(value);
  const copy = (member: unknown) => redactRecord(member, leaf, () => false, depth + 1, seen);
  const redacted = Array.isArray(value)
    ? value.map(copy)
    : Object.fromEntries(
        Object.entries(value).map(([key, member]) => [
          key,
          secretKeys.has(key) && typeof member === "string" && !keep(key) ? REDACTED : copy(member),
        ]),
      );
  seen.delete(value);
  return redacted;
}

/**
 * A validator's issues: the issue's own `code` names what was wrong ("invalid_type") and
 * stays; a credential quoted anywhere inside is blanked out like any other.
 */
function redactIssues(issues: readonly unknown[]): unknown[] {
  return issues.map((issue) => {
    if (issue === null || typeof issue !== "object") return issue;
    const { errors, ...rest } = issue as { errors?: unknown };
    const redacted = redactRecord(rest, undefined, (key) => key === "code") as Record<
      string,
      unknown
    >;
    // A union's issue holds the issues of each of its branches.
    if (Array.isArray(errors)) {
      redacted.errors = errors.map((branch) =>
        Array.isArray(branch) ? redactIssues(branch) : redactRecord(branch),
      );
    }
    return redacted;
  });
}

/** A huge invalid answer has as many issues; the first ones tell what went wrong. */
const ISSUES_SHOWN = 20;

/** A failure as one line of text, redacted like an answer, with `values` blanked out. */
export function redactError(error: unknown, values: readonly string[] = []): string {
  if (error instanceof ZodError) {
    const { issues } = error;
    const shown = JSON.stringify(redactIssues(issues.slice(0, ISSUES_SHOWN)));
    const count = issues.length > ISSUES_SHOWN ? ` (${issues.length} issues)` : "";
    return redactBearers(blankValues(`${error.name}${count}: ${shown}`, values));
  }
  return redactValues(
    error instanceof Error ? `${error.name}: ${error.message}` : String(error),
    values,
  );
}
