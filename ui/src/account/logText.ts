// What log lines may quote of an answer, a failure or any value: credentials blanked out,
// then cut to a bound, so a huge answer cannot flood the console and the log buffer.
import { redactError, redactRecord, redactText, redactValues } from "./redact";

/** The most characters of one quoted answer or failure in a log line. */
export const LOG_TEXT_LIMIT = 2_000;

/** `text` cut to `LOG_TEXT_LIMIT`, saying how much was left out. */
export function cutForLog(text: string): string {
  if (text.length <= LOG_TEXT_LIMIT) return text;
  let end = LOG_TEXT_LIMIT;
  // Never split a character written as two UTF-16 units.
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return `${text.slice(0, end)}… (${text.length - end} more characters)`;
}

/** An answer's text as a log line may quote it. Redacted first: a cut could split a secret. */
export function answerForLog(text: string): string {
  return cutForLog(redactText(text));
}

/** A failure as a log line may quote it, with `values` blanked out wherever they stand. */
export function failureForLog(error: unknown, values: readonly string[] = []): string {
  return cutForLog(redactError(error, values));
}

/**
 * A logged value as the console and the log buffer may hold it: texts, also those in
 * records, with `values` and every credential blanked out; failures as their redacted
 * text (never the object, whose stack and fields are not redacted); any other object
 * as its redacted text.
 */
export function redactForLog(value: unknown, values: readonly string[]): unknown {
  return redactRecord(value, (leaf) => {
    if (typeof leaf === "string") return redactValues(leaf, values);
    if (leaf instanceof Error) return failureForLog(leaf, values);
    if (leaf !== null && typeof leaf === "object")
      return cutForLog(redactValues(String(leaf), values));
    return leaf;
  });
}
