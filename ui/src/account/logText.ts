// What account log lines may quote of an answer or a failure: credentials blanked out,
// then cut to a bound, so a huge answer cannot flood the console and the log buffer.
import { redactError, redactText } from "./redact";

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

/** A failure as a log line may quote it. */
export function failureForLog(error: unknown): string {
  return cutForLog(redactError(error));
}
