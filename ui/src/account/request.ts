// One request to the account service: the body validated, posted as JSON through the
// shell's HTTP plugin, the answer parsed and validated, failures turned into ApiError.
import type { z } from "zod";

import { http } from "@/shell/plugins";
import { Logger } from "@/utils/Logger";

import { ApiError } from "./ApiError";
import { cutForLog, failureForLog } from "./logText";
import { redactValues, secretValuesOf } from "./redact";
import { apiErrorSchema, type ApiSchema } from "./schemas";

const logger = new Logger("user", "info");

/** A hung answer must not hold the refresh queue, and every later refresh, forever. */
export const REQUEST_TIMEOUT_MS = 30_000;

/** The service gave no answer within the request's time-out. */
export class RequestTimeoutError extends Error {
  constructor(readonly timeoutMs: number) {
    super(`Request timed out after ${timeoutMs} ms`);
    this.name = "RequestTimeoutError";
  }
}

/** What a request needs to know of the session and the page. */
export interface RequestContext {
  apiEndpoint: string;
  /** "" when there is none. */
  token: string;
  /** The language store's current code, such as "en_US". */
  language: string;
  /** The text of "common.serverUnavailable" in that language. */
  serverUnavailableText: string;
  timeoutMs?: number;
}

/** An endpoint's pair, or one schema for both sides. */
export type RequestSchema<Req, Res> = ApiSchema<Req, Res> | z.ZodType<Res>;

function parts<Req, Res>(schema: RequestSchema<Req, Res>): ApiSchema<Req, Res> {
  if ("request" in schema && "response" in schema) return schema;
  return { request: schema as unknown as z.ZodType<Req>, response: schema };
}

function abortError(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("The operation was aborted.", "AbortError");
}

/** The failure of a request its caller cancelled: nobody waits for its outcome. */
export function isAbort(error: unknown): boolean {
  return error instanceof DOMException && error.name === "AbortError";
}

/** `work`, failed by the time-out or by the abort signal, whichever comes first. */
function bounded<T>(work: Promise<T>, timeoutMs: number, signal?: AbortSignal): Promise<T> {
  if (signal?.aborted) return Promise.reject(abortError(signal));
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => finish(() => reject(abortError(signal!)));
    const timer = setTimeout(
      () => finish(() => reject(new RequestTimeoutError(timeoutMs))),
      timeoutMs,
    );
    const finish = (settle: () => void) => {
      clearTimeout(timer);
      signal?.removeEventListener("abort", onAbort);
      settle();
    };
    signal?.addEventListener("abort", onAbort);
    work.then(
      (value) => finish(() => resolve(value)),
      (error: unknown) => finish(() => reject(error)),
    );
  });
}

/**
 * The answer as the log shows it: its JSON text when parsed, else the raw text, with
 * `sent` blanked out. Redacted before the cut, which could otherwise leave the start of
 * a secret.
 */
function answerLine(
  answer: { parsed: unknown } | null,
  text: string | null,
  sent: readonly string[],
): string {
  if (answer) {
    try {
      return cutForLog(redactValues(JSON.stringify(answer.parsed), sent));
    } catch {
      // Nested too deeply to write back; the text it came from says the same.
    }
  }
  return text === null ? "null" : cutForLog(redactValues(text, sent));
}

/** A validated answer with the headers it came with. */
export interface Answered<Res> {
  value: Res;
  headers: [string, string][];
}

export async function request<Req, Res>(
  context: RequestContext,
  schema: RequestSchema<Req, Res>,
  path: string,
  body: Req,
  signal?: AbortSignal,
): Promise<Res> {
  return (await requestAnswer(context, schema, path, body, signal)).value;
}

/** `request`, answering the headers of the service's answer beside its record. */
export async function requestAnswer<Req, Res>(
  context: RequestContext,
  schema: RequestSchema<Req, Res>,
  path: string,
  body: Req,
  signal?: AbortSignal,
): Promise<Answered<Res>> {
  const { request: requestSchema, response: responseSchema } = parts(schema);
  const timeoutMs = context.timeoutMs ?? REQUEST_TIMEOUT_MS;
  // The password or code this request sends: an answer may quote it anywhere.
  const sent = secretValuesOf(body);
  let answerText: string | null = null;
  let answer: { parsed: unknown } | null = null;
  try {
    const valid = requestSchema.parse(body);
    const headers: Record<string, string> = {
      "Content-Type": "application/json",
      "X-App-Language": context.language,
    };
    if (context.token) headers.authorization = `Bearer ${context.token}`;
    const response = await bounded(
      http.fetch(
        {
          url: context.apiEndpoint + path,
          method: "POST",
          headers,
          body: JSON.stringify(valid),
          timeoutMs,
        },
        signal,
      ),
      timeoutMs,
      signal,
    );
    answerText = response.body;
    try {
      answer = { parsed: JSON.parse(answerText) };
    } catch {
      logger.error(
        `Server returned non-JSON response (${response.status}):`,
        // Redacted before the cut, which could otherwise leave the start of a secret.
        redactValues(answerText, sent).slice(0, 200),
      );
      throw new ApiError(context.serverUnavailableText, response.status);
    }
    if (response.status < 200 || response.status > 299) {
      const failure = apiErrorSchema.safeParse(answer.parsed);
      throw new ApiError(failure.success ? failure.data.error : "Unknown error", response.status);
    }
    return { value: responseSchema.parse(answer.parsed), headers: response.headers };
  } catch (error) {
    // The caller cancelled: nothing went wrong that a log should tell.
    if (error instanceof ApiError || signal?.aborted) throw error;
    logger.error("Request error:", failureForLog(error, sent));
    logger.error(answerLine(answer, answerText, sent));
    throw error;
  }
}
