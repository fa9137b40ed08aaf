import { Logger, type LogLevel } from "@/utils/Logger";

export interface CapturedLog {
  level: LogLevel;
  message: string;
  args: unknown[];
}

/**
 * Links a recording sink to every Logger, holding the credentials `heldSecrets` answers;
 * answers the list it fills.
 */
export function captureLogs(heldSecrets: () => readonly string[] = () => []): CapturedLog[] {
  const logs: CapturedLog[] = [];
  Logger.store = {
    addLog: (level, _tag, message, args) => logs.push({ level, message, args }),
    rootType: () => undefined,
    heldSecrets,
  };
  return logs;
}

/** Every captured line with its arguments, as one text per entry. */
export function logLines(logs: CapturedLog[]): string[] {
  return logs.map((entry) => [entry.message, ...entry.args.map(String)].join(" "));
}
