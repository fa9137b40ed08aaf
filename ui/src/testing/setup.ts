// Each test starts with empty local storage and a bare page window without a shell.
import { afterEach, beforeEach, vi } from "vitest";

import { Logger } from "@/utils/Logger";

import { installMemoryStorage } from "./memoryStorage";

beforeEach(() => {
  installMemoryStorage();
  (globalThis as { window?: unknown }).window = {};
  Logger.store = null;
  for (const method of ["log", "info", "debug", "warn", "error"] as const) {
    vi.spyOn(console, method).mockImplementation(() => {});
  }
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});
