export { invoke, listen, isShell, getBridge, errorText, NO_SHELL_ERROR } from "./bridge";
export type { ShellBridge, ShellPlatform, Unlisten } from "./bridge";
export * from "./commands";
export * from "./events";
export { currentWindow } from "./window";
export * as plugins from "./plugins";
