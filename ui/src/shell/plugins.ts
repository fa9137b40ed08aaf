// Thin wrappers over the shell plugins the page uses. Each call is one plugin
// command, "plugin:<name>|<command>", with the argument keys documented in README.md.
import { invoke, listen } from "./bridge";

export const os = {
  platform: () => invoke<string>("plugin:os|platform"),
  family: () => invoke<string>("plugin:os|family"),
  arch: () => invoke<string>("plugin:os|arch"),
  version: () => invoke<string>("plugin:os|version"),
  hostname: () => invoke<string | null>("plugin:os|hostname"),
  locale: () => invoke<string | null>("plugin:os|locale"),
};

export const app = {
  version: () => invoke<string>("plugin:app|version"),
  name: () => invoke<string>("plugin:app|name"),
  identifier: () => invoke<string>("plugin:app|identifier"),
  shellVersion: () => invoke<string>("plugin:app|shell_version"),
};

export type BaseDirectory = "temp" | "appData" | "localData";

export const path = {
  resolveDirectory: (directory: BaseDirectory) =>
    invoke<string>("plugin:path|resolve_directory", { directory }),
  join: (...paths: string[]) => invoke<string>("plugin:path|join", { paths }),
  tempDir: () => path.resolveDirectory("temp"),
};

export const fs = {
  readTextFile: (filePath: string) =>
    invoke<string>("plugin:fs|read_text_file", { path: filePath }),
  writeTextFile: (filePath: string, contents: string) =>
    invoke<null>("plugin:fs|write_text_file", { path: filePath, contents }),
  exists: (filePath: string) => invoke<boolean>("plugin:fs|exists", { path: filePath }),
  remove: (filePath: string) => invoke<null>("plugin:fs|remove", { path: filePath }),
};

export interface HttpRequest {
  url: string;
  method?: string;
  headers?: Record<string, string>;
  body?: string | null;
  timeoutMs?: number;
}

export interface HttpResponse {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  body: string;
}

/** The page's own numbers for its abortable fetches, as the plugin asks of it. */
let nextFetchId = 1;

export const http = {
  /**
   * One whole request; the body travels as text both ways. An abort of `signal` ends it in
   * the shell as well (it then rejects with "request cancelled"); one aborted already sends
   * nothing and rejects with the abort's reason.
   */
  fetch: (request: HttpRequest, signal?: AbortSignal): Promise<HttpResponse> => {
    const args = {
      url: request.url,
      method: request.method ?? "GET",
      headers: Object.entries(request.headers ?? {}),
      body: request.body ?? null,
      timeoutMs: request.timeoutMs ?? null,
    };
    if (!signal) return invoke<HttpResponse>("plugin:http|fetch", args);
    if (signal.aborted) {
      const refused = Promise.reject<HttpResponse>(signal.reason);
      // The caller may already have given up on it.
      refused.catch(() => undefined);
      return refused;
    }
    const rid = nextFetchId++;
    const cancel = () => {
      invoke<null>("plugin:http|fetch_cancel", { rid }).catch(() => undefined);
    };
    signal.addEventListener("abort", cancel, { once: true });
    return invoke<HttpResponse>("plugin:http|fetch", { ...args, rid }).finally(() =>
      signal.removeEventListener("abort", cancel),
    );
  },
};

export const shell = {
  /** Opens an http(s) address with the desktop's handler. */
  open: (url: string) => invoke<null>("plugin:shell|open", { path: url }),
};

export const process = {
  exit: (code = 0) => invoke<null>("plugin:process|exit", { code }),
  restart: () => invoke<null>("plugin:process|restart"),
};

export const autostart = {
  enable: () => invoke<null>("plugin:autostart|enable"),
  disable: () => invoke<null>("plugin:autostart|disable"),
  isEnabled: () => invoke<boolean>("plugin:autostart|is_enabled"),
};

export const notification = {
  isPermissionGranted: () => invoke<boolean>("plugin:notification|is_permission_granted"),
  requestPermission: () => invoke<string>("plugin:notification|request_permission"),
  notify: (title: string, body: string) =>
    invoke<null>("plugin:notification|notify", { options: { title, body } }),
};

export interface UpdateInfo {
  rid: number;
  version: string;
  currentVersion: string;
  body: string | null;
  date: string | null;
}

export type UpdateProgress =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export const UPDATER_PROGRESS_EVENT = "updater-download-progress";

export const updater = {
  check: () => invoke<UpdateInfo | null>("plugin:updater|check"),
  /** Progress arrives as UPDATER_PROGRESS_EVENT events while the call runs. */
  downloadAndInstall: async (update: UpdateInfo, onProgress: (p: UpdateProgress) => void) => {
    const unlisten = listen<UpdateProgress>(UPDATER_PROGRESS_EVENT, onProgress);
    try {
      await invoke<null>("plugin:updater|download_and_install", { rid: update.rid });
    } finally {
      unlisten();
    }
  },
};

export const secureStorage = {
  get: (key: string) => invoke<string | null>("plugin:secure-storage|get", { key }),
  set: (key: string, value: string) => invoke<null>("plugin:secure-storage|set", { key, value }),
  delete: (key: string) => invoke<null>("plugin:secure-storage|delete", { key }),
};
