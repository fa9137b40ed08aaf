// Tagged loggers: every message goes to the log store (once linked) and, from
// the logger's level upwards, to the console with a coloured level code. Every message,
// theirs and the page's other console messages alike, passes one redaction first.
import { redactForLog } from "@/account/logText";
import { redactValues } from "@/account/redact";

export type LogLevel = "debug" | "log" | "info" | "warn" | "error";

export const LOG_LEVELS: readonly LogLevel[] = ["debug", "log", "info", "warn", "error"];

const ESC = "\u001b";
const RESET = `${ESC}[0m`;
const CONSOLE_PREFIX: Record<LogLevel, string> = {
  debug: `${ESC}[90mDBG${RESET}`,
  log: `${ESC}[37mLOG${RESET}`,
  info: `${ESC}[36mINF${RESET}`,
  warn: `${ESC}[33mWRN${RESET}`,
  error: `${ESC}[31mERR${RESET}`,
};

/** What a logger needs of the log store and of the root store above it. */
export interface LogSink {
  addLog(level: LogLevel, tag: string, message: string, args: unknown[]): void;
  rootType(): string | undefined;
  /**
   * The credentials the page holds now: session token, login code, connect code and what
   * its last account request sent (the password).
   */
  heldSecrets(): readonly string[];
}

/**
 * A message and its arguments as they may be shown: the secrets the page holds blanked
 * out wherever they stand, and failures as their text.
 */
function redactLine(message: string, args: unknown[]): [string, unknown[]] {
  const secrets = Logger.store?.heldSecrets() ?? [];
  return [redactValues(message, secrets), args.map((arg) => redactForLog(arg, secrets))];
}

function writeConsole(method: LogLevel, message: string, args: unknown[]): void {
  // eslint-disable-next-line no-console -- the one place that writes to the console
  console[method](message, ...args);
}

function pageConsoleMethod(method: LogLevel) {
  return (message: string, ...args: unknown[]): void => {
    const [text, shown] = redactLine(message, args);
    writeConsole(method, text, shown);
  };
}

const REDACTED = Symbol("console passes the redaction");

/**
 * Routes every message written to `target` through the same redaction, the frameworks' own
 * among them (the renderer reports a render failure a boundary caught with the raw error).
 * A second call changes nothing.
 */
export function redactConsole(target: Console = console): void {
  const marked = target as Console & { [REDACTED]?: true };
  if (marked[REDACTED]) return;
  marked[REDACTED] = true;
  for (const method of LOG_LEVELS) {
    const write = target[method].bind(target);
    target[method] = (...args: unknown[]) => {
      const [first, ...rest] = args;
      if (typeof first === "string") {
        const [text, shown] = redactLine(first, rest);
        write(text, ...shown);
      } else {
        write(...redactLine("", args)[1]);
      }
    };
  }
}

/** The page's console messages that no logger writes, through the loggers' redaction. */
export const pageConsole: Record<LogLevel, (message: string, ...args: unknown[]) => void> = {
  debug: pageConsoleMethod("debug"),
  log: pageConsoleMethod("log"),
  info: pageConsoleMethod("info"),
  warn: pageConsoleMethod("warn"),
  error: pageConsoleMethod("error"),
};

export class Logger {
  static store: LogSink | null = null;

  readonly tag: string;
  private printed = new Set<LogLevel>(LOG_LEVELS);

  constructor(tag: string, level: string = "log") {
    this.tag = tag;
    this.setLevel(level);
  }

  setLevel(level: string): void {
    const from = LOG_LEVELS.indexOf(level as LogLevel);
    this.printed = new Set(from < 0 ? LOG_LEVELS : LOG_LEVELS.slice(from));
  }

  get fullTag(): string {
    const type = Logger.store?.rootType();
    return Logger.store && type !== undefined ? `[${type}]${this.tag}` : this.tag;
  }

  debug(message: string, ...args: unknown[]): void {
    this.write("debug", message, args);
  }
  log(message: string, ...args: unknown[]): void {
    this.write("log", message, args);
  }
  info(message: string, ...args: unknown[]): void {
    this.write("info", message, args);
  }
  warn(message: string, ...args: unknown[]): void {
    this.write("warn", message, args);
  }
  error(message: string, ...args: unknown[]): void {
    this.write("error", message, args);
  }

  private write(level: LogLevel, message: string, args: unknown[]): void {
    const tag = this.fullTag;
    const [text, shown] = redactLine(message, args);
    if (this.printed.has(level))
      writeConsole(level, `${CONSOLE_PREFIX[level]} ${tag}: ${text}`, shown);
    Logger.store?.addLog(level, tag, text, shown);
  }
}
