// The page's only door to the native side. The shell injects `window.__ZUVO__`
// before any page script runs; see README.md beside this file for the contract.

export type Unlisten = () => void;

export interface ShellPlatform {
  os: string;
  family: string;
  arch: string;
}

export interface ShellBridge {
  /** Resolves with the command's JSON result; rejects with the error text (a string). */
  invoke(cmd: string, args: object): Promise<unknown>;
  /** Calls `handler` with each payload of `event` until the returned function is called. */
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
  platform: ShellPlatform;
  isShell: true;
}

declare global {
  interface Window {
    __ZUVO__?: ShellBridge;
  }
}

export const NO_SHELL_ERROR = "Not running inside the application shell";

export function getBridge(): ShellBridge | undefined {
  if (typeof window === "undefined") return undefined;
  const bridge = window.__ZUVO__;
  return bridge && bridge.isShell === true ? bridge : undefined;
}

/** True only when the shell's injected object exists. */
export function isShell(): boolean {
  return getBridge() !== undefined;
}

/** Rejections always carry a string, whatever the bridge threw. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export async function invoke<T = unknown>(cmd: string, args: object = {}): Promise<T> {
  const bridge = getBridge();
  if (!bridge) throw NO_SHELL_ERROR;
  try {
    return (await bridge.invoke(cmd, args)) as T;
  } catch (error) {
    throw errorText(error);
  }
}

/** Outside the shell nothing is ever delivered; the returned remover does nothing. */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  const bridge = getBridge();
  if (!bridge) return () => {};
  return bridge.listen(event, (payload) => handler(payload as T));
}
